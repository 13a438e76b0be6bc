# A home of its own for a clipboard manager, and for what D-Bus starts on
# demand beside it (Zeitgeist, xfconf), which would otherwise get the D-Bus
# session's home; removed at the end, once the processes in $pids are
# ended. Sourced by the clipboard-manager scripts, inside dbus-run-session.
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
pids=()
cleanup() {
    kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$home" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
