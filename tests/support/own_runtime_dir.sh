#!/usr/bin/env bash
# own_runtime_dir.sh COMMAND...: COMMAND with a runtime directory of its own
# (XDG_RUNTIME_DIR), removed once it ends. What its D-Bus session starts
# keeps its sockets there, the accessibility bus among them: without one,
# that bus keeps its socket in ~/.cache/at-spi under the display's number,
# where a test that ends as the next one starts on the same number removes
# the other's socket, and the window of the next waits on a registry that
# cannot reach its bus.
set -u
XDG_RUNTIME_DIR=$(mktemp -d) || exit 1
export XDG_RUNTIME_DIR
status=0
"$@" || status=$?
rm -rf "$XDG_RUNTIME_DIR"
exit "$status"
