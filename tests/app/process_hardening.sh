#!/usr/bin/env bash
# The program cannot be core-dumped, and another process of the same user can
# neither attach to it nor read its memory or environment.
# Usage: process_hardening.sh PROGRAM
set -euo pipefail
program=$1

scenario=process_hardening
source "$(dirname "$0")/../support/shell.sh"

# An unprivileged user: root may read any process, and every /proc file of a
# root process belongs to root anyway.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    # That user may not reach the build tree (a clone under /root): it runs a
    # copy, with the window's program where the launcher looks for it.
    copy=$(mktemp -d)
    trap 'rm -rf "$copy"' EXIT
    mkdir -p "$copy/app" "$copy/libexec/quorvel"
    cp "$program" "$copy/app/"
    window=$(dirname "$program")/../libexec/quorvel/quorvel-window
    [ ! -e "$window" ] || cp "$window" "$copy/libexec/quorvel/"
    chmod -R a+rX "$copy"
    program=$copy/app/$(basename "$program")
fi
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp
"${as_user[@]}" "$program" &
pid=$!
"${as_user[@]}" sleep 60 &
control=$!
launcher=$pid
trap 'kill "$launcher" "$pid" "$control" 2>/dev/null || true; rm -rf "${copy:-}"' EXIT
source "$(dirname "$0")/../support/window_process.sh"
# The program hardens itself first thing in main, and so does the window's
# program it starts; give them the time to get there.
hardened() {
    pid=$(window_process "$launcher" "$program")
    [ "$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null)")" = quorvel-window ] &&
        ! "${as_user[@]}" cat "/proc/$pid/environ" >/dev/null 2>&1
}
# Not there within 10 s, the checks below say what is missing.
wait_until 10 hardened || true
# Then it must stay up: a filter that kills it would do so within a moment.
ended() { ! kill -0 "$pid" 2>/dev/null; }
nothing_within 1 ended || fail "the program did not stay up"

user=$(stat -c %u "/proc/$control")
[ "$user" -ne 0 ] || fail "the test user is root"
[ "$(awk '/^Uid:/ {print $2}' "/proc/$pid/status")" = "$user" ] || fail "the program does not run as the test user"

# A dumpable process of that user (the control) is open to it; the program is not.
[ "$(stat -c %u "/proc/$control/environ")" = "$user" ] || fail "the control's /proc files are not its own"
"${as_user[@]}" cat "/proc/$control/environ" >/dev/null || fail "the control's environment cannot be read"
# (Its /proc files belong to root, as seen from where root is mapped; from a
# user namespace that does not map it they show the overflow id instead.)
if "${as_user[@]}" cat "/proc/$pid/environ" >/dev/null 2>&1; then fail "another process read the program's environment"; fi
if "${as_user[@]}" dd if="/proc/$pid/mem" bs=1 count=1 >/dev/null 2>&1; then fail "another process read the program's memory"; fi

# No core file, whatever signal ends it.
grep -E '^Max core file size +0 +0 ' "/proc/$pid/limits" >/dev/null || fail "core files are allowed: $(grep core "/proc/$pid/limits")"
echo "PASS [process_hardening]"
