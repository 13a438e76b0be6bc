#!/usr/bin/env bash
# Whether a clipboard manager keeps a password copied by the real program.
# Usage: clipboard_manager.sh MANAGER[_paused|_excluding] PROGRAM X11_WINDOW_TOOL ARTIFACT_DIR
# Runs inside xvfb-run and dbus-run-session (see CMakeLists.txt). The
# manager must first be seen keeping an ordinary copy; then Generate and
# Copy in the program (with _paused, the manager paused as its users can
# pause it, around Copy alone; with _excluding, told to leave out the
# program's window), then Generate again, a password that must not be kept
# as it is not copied, then another ordinary copy, which the manager has
# kept once it has dealt with the password. What it did with
# the password is written to ARTIFACT_DIR/clipboard-manager-MANAGER.result
# and must be what this manager's version is known to do (the list in
# SECURITY.md).
set -euo pipefail

manager=$1 program=$2 tool=$3 artifacts=$4
scenario=clipboard_manager.$manager
way=plain
case "$manager" in
*_paused | *_excluding)
    way=${manager##*_}
    manager=${manager%_*}
    ;;
esac
mkdir -p "$artifacts"
output="$artifacts/clipboard-manager-$1.output"
log="$artifacts/clipboard-manager-$1.log"
source "$(dirname "$0")/manager_home.sh"
source "$(dirname "$0")/../support/x11_driving.sh"

# Each manager: its command, how it is asked whether it is up (most have
# no command to ask: being alive is being up), its history as text, and,
# where its users can, how they pause and resume it or leave a window's
# copies out.
manager_up() { kill -0 "${pids[0]}"; }
case "$manager" in
copyq)
    package=copyq
    run=(copyq)
    manager_up() { copyq count >/dev/null 2>&1; }
    history() { copyq eval 'for (var i = 0; i < size(); ++i) print(str(read(i)) + "\\n")'; }
    ;;
klipper)
    package=plasma-workspace
    # A program of its own in Plasma 5; in Plasma 6 only the panel's
    # clipboard applet, which runs alone in a window of its own, as KDE's
    # tests of applets run it.
    run=(env QT_QPA_PLATFORM=xcb klipper)
    command -v klipper >/dev/null || run=(env QT_QPA_PLATFORM=xcb plasmawindowed org.kde.plasma.clipboard)
    klipper_call() { dbus-send --session --print-reply --dest=org.kde.klipper /klipper "org.kde.klipper.klipper.$1"; }
    manager_up() { klipper_call getClipboardContents >/dev/null 2>&1; }
    history() { klipper_call getClipboardHistoryMenu; }
    ;;
gpaste)
    package=gpaste-2
    run=(/usr/libexec/gpaste/gpaste-daemon)
    manager_up() { gpaste-client version >/dev/null 2>&1; }
    history() { gpaste-client history --oneline; }
    pause() { gpaste-client stop; }
    resume() { gpaste-client start; }
    ;;
parcellite)
    package=parcellite
    # It writes its history file at every change.
    run=(parcellite -n)
    history() { cat "$XDG_DATA_HOME/parcellite/history"; }
    ;;
xfce4_clipman)
    package=xfce4-clipman
    # Without a panel it quits by itself after a minute; its history file
    # is written at every change.
    run=(xfce4-clipman)
    history() { cat "$XDG_CACHE_HOME/xfce4/clipman/textsrc"; }
    # Its xfconf setting that stops it taking copies.
    inhibit() { xfconf-query -c xfce4-panel -p /plugins/clipman/tweaks/inhibit -n -t bool -s "$1"; }
    pause() { inhibit true; }
    resume() { inhibit false; }
    ;;
diodon)
    package=diodon
    run=(diodon)
    # Its history is Zeitgeist's event log.
    history() {
        python3 -c 'import sqlite3, sys; print("\n".join(sqlite3.connect(sys.argv[1]).iterdump()))' \
            "$XDG_DATA_HOME/zeitgeist/activity.sqlite"
    }
    ;;
clipit)
    package=clipit
    # /usr/bin/clipit only says that ClipIt is deprecated.
    run=(clipit.real -n)
    history() { cat "$XDG_DATA_HOME/clipit/history"; }
    # Its preferences' "Exclude" tab: copies made while a window whose
    # title starts with one of these has the focus are left out. A setting
    # missing from the file is off, so it holds what watching needs too.
    exclude() {
        mkdir -p "$XDG_CONFIG_HOME/clipit"
        printf '[rc]\n%s\n' use_copy=true save_history=true history_limit=50 items_menu=20 item_length=50 \
            ellipsize=2 exclude_windows=Quorvel >"$XDG_CONFIG_HOME/clipit/clipitrc"
    }
    ;;
qlipper)
    package=qlipper
    # Killed, it leaves its single-instance lock behind, a SysV shared
    # memory segment that stops the next one: it gets IPC of its own.
    run=(unshare --ipc qlipper)
    [ "$(id -u)" -eq 0 ] || run=(unshare --user --map-current-user --ipc qlipper)
    # QSettings' escapes undone (a letter after \xNN is escaped too), the
    # bytes between strings made line breaks.
    history() {
        python3 -c '
import re, sys
escapes = {"0": "\n", "n": "\n", "r": "\n", "t": "\t", "a": "\n", "b": "\n", "f": "\n", "v": "\n"}
def undo(m):
    e = m.group(1)
    if e[0] == "x":
        c = chr(int(e[1:], 16))
        return c if c.isprintable() else "\n"
    return escapes.get(e, e)
print(re.sub(r"\\(x[0-9a-fA-F]+|.)", undo, open(sys.argv[1]).read()))' "$XDG_CONFIG_HOME/Qlipper/qlipper.ini"
    }
    ;;
wmcliphist)
    package=wmcliphist
    # It writes its history every two minutes by default: here every second.
    printf 'autosave 1\n' >"$HOME/.wmcliphistrc"
    run=(wmcliphist -b CLIPBOARD)
    history() { cat "$HOME/.wmcliphist.data"; }
    ;;
*) fail "unknown clipboard manager" ;;
esac
# The upstream version, from the Debian package's.
version=$(dpkg-query -W -f='${Version}' "$package")
version=${version#*:}
version=${version%%[-+]*}

# seen TEXT [SECONDS]: the manager's history holds TEXT within SECONDS (15).
in_history() { history 2>/dev/null | grep -qF -- "$1"; }
seen() { wait_until "${2:-15}" in_history "$1"; }

[ "$way" != excluding ] || exclude || fail "$manager cannot leave a window out"
"${run[@]}" >"$log" 2>&1 &
pids+=($!)
answers() {
    manager_up && return
    kill -0 "${pids[0]}" 2>/dev/null || fail "$manager ended: $(tail -n 5 "$log")"
    return 1
}
wait_until 30 answers || fail "$manager did not answer within 30 s"

# An ordinary copy, a new one every 2 s until the manager has kept one: it
# may take a moment after it starts before it watches the clipboard.
watching=false
for attempt in $(seq 15); do
    printf 'ordinary copy %s' "$attempt" | xclip -selection clipboard
    if seen 'ordinary copy' 2; then
        watching=true
        break
    fi
done
$watching || fail "$manager $version kept no ordinary copy"

"$program" >"$output" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=$(wait_for_window Quorvel "$program_pid")
click "${generate[@]}"
# A manager says nothing of when it has paused, so the pause is given fixed
# time (scaled) on each side of Copy.
if [ "$way" = paused ]; then
    pause || fail "$manager cannot be paused"
    sleep "$(scaled_seconds 1)"
fi
click "${copy[@]}"
next_copy
password=$copied
expect_password 10 "$password"
# Waited for before the next copy, as some managers only poll the
# clipboard: not kept within 5 s counts as not kept (the history read after
# the next copy decides).
seen "$password" 5 || true
if [ "$way" = paused ]; then
    sleep "$(scaled_seconds 1)"
    resume || fail "$manager cannot be resumed"
fi
# Another password, shown but not copied until the history has been read: a
# manager must not have it (from the primary selection, say).
click "${generate[@]}"
# The user turns to another window (here the screen's root) to go on.
[ "$way" != excluding ] || xdotool windowfocus "$(xdotool search --maxdepth 0 --name '')"
printf 'after the password' | xclip -selection clipboard
seen 'after the password' || fail "$manager $version kept nothing after the password: $(history)"
kept_history=$(history)
copied='after the password'
click "${copy[@]}"
next_copy
decoy=$copied
expect_password 10 "$decoy"
[ "$decoy" != "$password" ] || fail "Generate drew no new password"
"$tool" close "$window"
if grep -qF -- "$decoy" <<<"$kept_history"; then
    fail "$manager $version kept a password that was never copied"
fi

if grep -qF -- "$password" <<<"$kept_history"; then kept=kept; else kept='did not keep'; fi
result="$manager $version $kept the password"
[ "$way" = plain ] || result+=", $way"
echo "$result" | tee "$artifacts/clipboard-manager-$1.result"

# What each manager is known to do, by version (SECURITY.md lists the same):
# CopyQ 6.4 reads only its own mark, CopyQ 10 and Klipper the KDE one; the
# others read none. GPaste and Xfce's clipman keep nothing while paused,
# ClipIt nothing from a window it leaves out.
case "$manager $version $way" in
"copyq 6.4."*plain | "copyq 10."*plain | "klipper 5.27."*plain | "klipper 6.3."*plain) expected='did not keep' ;;
"gpaste 43."*paused | "gpaste 45."*paused | "xfce4_clipman 1.6."[26]" paused" | "clipit 1.4."[45]" excluding")
    expected='did not keep'
    ;;
"gpaste 43."*plain | "gpaste 45."*plain | "parcellite 1.2."*plain | "xfce4_clipman 1.6."[26]" plain" | \
    "diodon 1.13."*plain | "clipit 1.4."[45]" plain" | "qlipper 5.1."*plain | "wmcliphist 2.1 plain")
    expected=kept
    ;;
*) fail "nothing known of $result: say in SECURITY.md what it did" ;;
esac
[ "$kept" = "$expected" ] || fail "expected $manager $version to have $expected it: $result"
echo "PASS [$scenario]"
