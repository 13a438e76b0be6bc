#!/usr/bin/env bash
# Whether a clipboard manager keeps a password copied by the real program.
# Usage: clipboard_manager.sh MANAGER PROGRAM X11_WINDOW_TOOL ARTIFACT_DIR
# Runs inside xvfb-run and dbus-run-session (see CMakeLists.txt). The
# manager must first be seen keeping an ordinary copy; then Generate and
# Copy in the program, then another ordinary copy, which the manager has
# kept once it has dealt with the password. What it did with the password
# is written to ARTIFACT_DIR/clipboard-manager-MANAGER.result and must be
# what this manager's version is known to do (the list in SECURITY.md).
set -euo pipefail

manager=$1 program=$2 tool=$3 artifacts=$4
scenario=clipboard_manager.$manager
mkdir -p "$artifacts"
output="$artifacts/clipboard-manager-$manager.output"
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
pids=()
cleanup() {
    kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$home" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
source "$(dirname "$0")/x11_driving.sh"

# Each manager: how it starts, how it is asked whether it is up, and its
# history as text.
case "$manager" in
copyq)
    package=copyq
    start_manager() { copyq >"$artifacts/clipboard-manager-$manager.log" 2>&1 & }
    manager_up() { copyq count >/dev/null 2>&1; }
    history() { copyq eval 'for (var i = 0; i < size(); ++i) print(str(read(i)) + "\\n")'; }
    ;;
klipper)
    package=plasma-workspace
    # A program of its own in Plasma 5; in Plasma 6 only the panel's
    # clipboard applet, which runs alone in a window of its own, as KDE's
    # tests of applets run it.
    klipper=(klipper)
    command -v klipper >/dev/null || klipper=(plasmawindowed org.kde.plasma.clipboard)
    start_manager() { QT_QPA_PLATFORM=xcb "${klipper[@]}" >"$artifacts/clipboard-manager-$manager.log" 2>&1 & }
    klipper_call() { dbus-send --session --print-reply --dest=org.kde.klipper /klipper "org.kde.klipper.klipper.$1"; }
    manager_up() { klipper_call getClipboardContents >/dev/null 2>&1; }
    history() { klipper_call getClipboardHistoryMenu; }
    ;;
gpaste)
    package=gpaste-2
    start_manager() { /usr/libexec/gpaste/gpaste-daemon >"$artifacts/clipboard-manager-$manager.log" 2>&1 & }
    manager_up() { gpaste-client version >/dev/null 2>&1; }
    history() { gpaste-client history --oneline; }
    ;;
parcellite)
    package=parcellite
    start_manager() { parcellite -n >"$artifacts/clipboard-manager-$manager.log" 2>&1 & }
    # It has no command to ask; it writes its history file at every change.
    manager_up() { kill -0 "${pids[0]}"; }
    history() { cat "$XDG_DATA_HOME/parcellite/history"; }
    ;;
*) fail "unknown clipboard manager" ;;
esac
# The upstream version, from the Debian package's.
version=$(dpkg-query -W -f='${Version}' "$package")
version=${version#*:}
version=${version%-*}

# seen TEXT: the manager's history holds TEXT within 15 s. (Asked less
# often, a manager that is slow to answer has time left to watch.)
seen() {
    for _ in $(seq 30); do
        history 2>/dev/null | grep -qF -- "$1" && return 0
        sleep 0.5
    done
    return 1
}

start_manager
pids+=($!)
for _ in $(seq 300); do
    manager_up && break
    kill -0 "${pids[0]}" 2>/dev/null || fail "$manager ended: $(tail -n 5 "$artifacts/clipboard-manager-$manager.log")"
    sleep 0.1
done
manager_up || fail "$manager did not answer"

# An ordinary copy, repeated until the manager keeps one: it may take a
# moment after it answers before it watches the clipboard.
watching=false
for attempt in 1 2 3 4 5 6; do
    printf 'ordinary copy %s' "$attempt" | xclip -selection clipboard
    if seen "ordinary copy $attempt"; then
        watching=true
        break
    fi
done
$watching || fail "$manager $version kept no ordinary copy"

"$program" >"$output" 2>&1 &
pids+=($!)
window=$(wait_for_window Quorvel "${pids[-1]}")
click "${generate[@]}"
click "${copy[@]}"
password=$(xclip -o -selection clipboard)
expect_password 10 "$password"
sleep 1
printf 'after the password' | xclip -selection clipboard
seen 'after the password' || fail "$manager $version kept nothing after the password: $(history)"
"$tool" close "$window"

if history | grep -qF -- "$password"; then kept=kept; else kept='did not keep'; fi
result="$manager $version $kept the password"
echo "$result" | tee "$artifacts/clipboard-manager-$manager.result"

# What each manager is known to do, by version (SECURITY.md lists the same):
# CopyQ 6.4 reads only its own mark, CopyQ 10 and Klipper the KDE one;
# GPaste and Parcellite read none.
case "$manager $version" in
"copyq 6.4."* | "copyq 10."* | "klipper 5.27."* | "klipper 6.3."*) expected='did not keep' ;;
"gpaste 43."* | "gpaste 45."* | "parcellite 1.2."*) expected=kept ;;
*) fail "nothing known of $manager $version: say in SECURITY.md what it did ($kept)" ;;
esac
[ "$kept" = "$expected" ] || fail "expected $manager $version to have $expected it: $result"
echo "PASS [$scenario]"
