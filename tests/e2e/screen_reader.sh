#!/usr/bin/env bash
# What a blind user hears: the real program in Xvfb under a window manager,
# with the Orca screen reader, driven by real keys. Orca speaks through
# speech-dispatcher, whose one output module here writes each utterance to a
# file instead of saying it; every step waits for what it must hear there.
# Usage: screen_reader.sh PROGRAM QT_VERSION ARTIFACT_DIR orca_first|program_first
# (program_first: Orca starts once the window is shown).
#
# It runs in PID, mount and network namespaces of its own: Orca ends or
# refuses to start beside another Orca of the same user that it can see,
# and X servers meet on abstract sockets, which belong to the network
# namespace. So it neither meets nor disturbs a desktop, D-Bus session or
# screen reader on the machine, and whatever it started ends with it.
set -euo pipefail

# Nothing of the caller's environment is kept but the sanitizers' options:
# a variable such as AT_SPI_BUS_ADDRESS or SPEECHD_ADDRESS would lead to the
# session's own accessibility bus or speech server.
if [ "${1:-}" != --isolated ]; then
    isolate=(unshare --net --pid --fork --kill-child --mount --propagation unchanged)
    [ "$(id -u)" -eq 0 ] || isolate=(unshare --user --map-root-user "${isolate[@]:1}")
    exec env -i PATH=/usr/bin:/bin ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
        ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
        "${isolate[@]}" bash "$0" --isolated "$@"
fi
shift
# A /proc of this PID namespace. (Not unshare's --mount-proc: in a chroot,
# as the release roots are, / is no mount point whose propagation it could
# change.) Made private first, so that the new one stays in this namespace.
mount --make-private /proc
mount -t proc proc /proc
program=$1 qt_version=$2 artifacts=$3 order=$4
scenario=screen_reader.$order
mkdir -p "$artifacts"
spoken_copy=$artifacts/screen-reader-$order.spoken
output=$artifacts/screen-reader-$order.output
pool='A-Za-z0-9!#$%*+=?@~'

source "$(dirname "$0")/../support/shell.sh"
source "$(dirname "$0")/../support/xvfb.sh"
source "$(dirname "$0")/../support/window_process.sh"

work=$(mktemp -d)
pids=()
cleanup() {
    [ ! -f "${spoken:-}" ] || cp "$spoken" "$spoken_copy"
    local pid_file=$XDG_RUNTIME_DIR/speech-dispatcher/pid/speech-dispatcher.pid
    [ ! -f "$pid_file" ] || pids+=("$(cat "$pid_file")")
    kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime LANG=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/speech-dispatcher/modules"
chmod 700 "$XDG_RUNTIME_DIR"

# speech-dispatcher, started by Orca, with one module: it writes what it is
# given to say, a line an utterance.
spoken=$work/spoken
: >"$spoken"
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<CONF
AudioOutputMethod "libao"
AddModule "capture" "sd_generic" "capture.conf"
DefaultModule capture
LanguageDefaultModule "en" "capture"
CONF
cat >"$XDG_CONFIG_HOME/speech-dispatcher/modules/capture.conf" <<CONF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >>$spoken"
AddVoice "en" "MALE1" "capture"
GenericLanguage "en" "en" "utf-8"
CONF

start_xvfb "$work"
pids+=("$xvfb_pid")
dbus-daemon --session --nofork --address="unix:path=$work/bus" >/dev/null 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
wait_until 10 test -S "$work/bus" || fail "the session bus did not start"
matchbox-window-manager -use_titlebar no >"$work/wm.log" 2>&1 &
pids+=($!)

# hear KEY... -- LINE...: presses the keys one after another and waits up
# to 120 s for Orca to say each line, in that order (other speech may come
# between them; a full stop at the end counts for nothing, as Orca 48 leaves
# some out). Leaves what was said in $heard.
heard=''
hear() {
    local keys=() from
    while [ "$1" != -- ]; do
        keys+=("$1")
        shift
    done
    shift
    from=$(wc -l <"$spoken")
    [ ${#keys[@]} -eq 0 ] || xdotool key --delay 300 "${keys[@]}"
    said_since "$from" "$@" ||
        fail "after ${keys[*]:-nothing} Orca did not say \"$*\"; it said: $(tr '\n' '|' <<<"$heard")
$(standing)"
}
# standing: where the last program started and Orca stood (their threads'
# states and wait channels, the end of Orca's log, what else runs, the
# registry's applications, what Orca says to a Tab), for a failure that
# waited on them.
standing() {
    echo "windows shown: $(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | wc -l)"
    # This PID namespace's processes: the accessibility bus and registry among them.
    echo "processes: $(cat /proc/[0-9]*/comm 2>/dev/null | sort | tr '\n' ' ')"
    echo "the program's threads:"
    threads_report "${program_pid:-}"
    echo "Orca's threads:"
    threads_report "${orca_pid:-}"
    echo "Orca's log ends: $(tail -n 5 "$work/orca.log" 2>/dev/null)"
    echo "the registry's applications: $(registered_applications)"
    # Last, as it moves the focus: whether Orca follows the window at all.
    local from
    from=$(wc -l <"$spoken")
    xdotool key Tab
    said_anything() { [ "$(wc -l <"$spoken")" -gt "$from" ]; }
    wait_until 10 said_anything && quiet 1
    echo "after Tab, Orca said: $(tail -n +"$((from + 1))" "$spoken" | tr '\n' '|')"
}
# registered_applications: the name of each application the accessibility
# registry knows, as a screen reader lists them.
registered_applications() {
    local bus name path
    bus=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
        sed -n 's/^ *string "\(.*\)"$/\1/p')
    [ -n "$bus" ] || return 0
    dbus-send --bus="$bus" --print-reply --dest=org.a11y.atspi.Registry /org/a11y/atspi/accessible/root \
        org.a11y.atspi.Accessible.GetChildren 2>/dev/null | sed -n 's/^ *\(string\|object path\) "\(.*\)"$/\2/p' |
        while read -r name && read -r path; do
            dbus-send --bus="$bus" --print-reply --dest="$name" "$path" org.freedesktop.DBus.Properties.Get \
                string:org.a11y.atspi.Accessible string:Name 2>/dev/null | sed -n 's/^ *variant *string "\(.*\)"$/\1/p'
        done | tr '\n' ' '
}
# said_since LINE TEXT...: within 120 s (a loaded machine has taken over 60),
# Orca says the TEXTs in order after line LINE of what it has said; what it
# said is left in $heard.
said_since() {
    local from=$1
    shift
    heard_in_order() {
        heard=$(tail -n +"$((from + 1))" "$spoken")
        said_in_order "$@"
    }
    wait_until 120 heard_in_order "$@"
}
said_in_order() {
    local line next=1
    while IFS= read -r line; do
        [ "${line%.}" != "${!next%.}" ] || next=$((next + 1))
        [ "$next" -le $# ] || return 0
    done <<<"$heard"
    return 1
}
# quiet SECONDS: waits until Orca has said nothing new for that long
# (scaled).
quiet() {
    local lines=-1
    while [ "$lines" != "$(wc -l <"$spoken")" ]; do
        lines=$(wc -l <"$spoken")
        sleep "$(scaled_seconds "$1")"
    done
}

# What differs between the releases' Orca and Qt: Orca 48 calls a push
# button a button; Qt 6.4's line edit gives Orca 43 only the first
# character of its text ("1" for "10").
orca_version=$(orca --version | grep -oE '[0-9]+(\.[0-9]+)+' | head -n 1)
case "$orca_version" in
43.*) button='push button' length_text='1 selected.' ;;
48.*) button='button' length_text='10 selected.' ;;
*) fail "nothing known of Orca $orca_version: say in docs/desktops.md what it says" ;;
esac

# accessibility_on: the session's accessibility status says a screen reader
# may listen (org.a11y.Status, IsEnabled or ScreenReaderEnabled), as a
# program reads it when it starts; Qt 6.4 reads it then only.
accessibility_on() {
    local property
    for property in IsEnabled ScreenReaderEnabled; do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Get \
            string:org.a11y.Status string:$property 2>/dev/null | grep -q 'boolean true' && return
    done
    return 1
}
# Orca turns that status on as it starts, through GSettings: on a loaded
# machine the bus's launcher may learn it only after Orca has said it is
# on, and a window started in between would never be heard.
start_orca() {
    orca >"$work/orca.log" 2>&1 &
    orca_pid=$!
    pids+=("$orca_pid")
    hear -- 'Screen reader on.'
    wait_until 30 accessibility_on || fail "Orca is on, and the session's accessibility status still says off"
}
start_program() {
    "$program" >"$output" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}
if [ "$order" = orca_first ]; then
    start_orca
    start_program
    hear -- 'Quorvel.' 'Include panel.' 'UpperCase check box checked.'
else
    # The program, its window shown, learns of the screen reader only when
    # Orca starts: it must then join the accessibility bus.
    start_program
    window_shown() { [ -n "$(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null)" ]; }
    wait_until 60 window_shown || fail "no window within 60 s"
    before_orca=$(wc -l <"$spoken")
    start_orca
    if dpkg --compare-versions "$qt_version" lt 6.8; then
        # Debian 12's Qt 6.4 and Orca 43: Orca started after the window
        # hears nothing of it, confined or not (docs/desktops.md).
        # Tab moves its focus to LowerCase; then the control, a second
        # window started with Orca up, is heard (its focus on UpperCase).
        # Until then, which is as long as a window takes to reach Orca on
        # this machine now, nothing of the first is.
        from=$(wc -l <"$spoken")
        xdotool key Tab
        start_program
        said_since "$from" 'UpperCase check box checked.' ||
            fail "the control: a window started after Orca was not heard; it said: $(tr '\n' '|' <<<"$heard")
$(standing)"
        ! grep -q 'LowerCase' <<<"$heard" ||
            fail "Qt $qt_version reached a screen reader started after it: say so in docs/desktops.md"
        echo "PASS [$scenario] (Qt $qt_version: not heard, as known)"
        exit 0
    fi
    # Orca first finds the window and says where the focus is; a key
    # pressed while it is still looking is lost to it. (It may say so in the
    # same breath as it says it is on.)
    said_since "$before_orca" 'Screen reader on.' 'UpperCase check box checked.' ||
        fail "Orca did not say where the focus is; it said: $(tr '\n' '|' <<<"$heard")
$(standing)"
    quiet 1
    hear Tab -- 'LowerCase check box checked.'
    hear shift+Tab -- 'UpperCase check box checked.'
fi
# Space says the box's new state.
hear space -- 'not checked'
hear space -- 'checked'
# Tab in the designed order, each control with its name, role and state;
# Copy is passed over while it is disabled.
hear Tab -- 'LowerCase check box checked.'
hear Tab -- 'Numeric check box checked.'
hear Tab -- 'Length text.' "$length_text"
hear Tab -- "Generate $button." 'Generate Password.'
hear Tab -- 'Extra Chars check box checked.'
hear Tab -- 'UpperCase check box checked.'
hear shift+Tab shift+Tab -- "Generate $button."
quiet 1

# Enter on Generate: where Qt can announce (6.8 on), the new password is
# said as it is shown; before that, nothing is.
from=$(wc -l <"$spoken")
xdotool key Return
# Qt 6.8 on says the password, a line of ten; before it, nothing is said
# but the key, so the speech is let go quiet.
said_password() { tail -n +"$((from + 1))" "$spoken" | grep -qxE "[$pool]{10}"; }
if dpkg --compare-versions "$qt_version" ge 6.8; then
    wait_until 15 said_password || true
fi
quiet 2
after_generate=$(tail -n +"$((from + 1))" "$spoken" | grep -vxE 'return ?' || true)
hear Tab -- "Copy $button." 'Copy to Clipboard.'
xdotool key space
password=''
copied() { password=$(xclip -o -selection clipboard 2>/dev/null); }
wait_until 10 copied || true
[[ "$password" =~ ^[$pool]{10}$ ]] || fail "the clipboard holds '$password', not a password"
if grep -qF -- "$password" "$output"; then fail "the password appears in the program's output"; fi
if dpkg --compare-versions "$qt_version" ge 6.8; then
    [ "$after_generate" = "$password" ] ||
        fail "Generate was not announced as '$password'; Orca said: $(tr '\n' '|' <<<"$after_generate")"
else
    [ -z "$after_generate" ] || fail "Qt $qt_version announced something: $(tr '\n' '|' <<<"$after_generate")"
fi

# Flat review: to the top line, which is the password alone; read twice
# quickly, it is spelt, letters and digits as themselves, punctuation by name.
hear Insert+KP_Home -- "$password"
from=$(wc -l <"$spoken")
xdotool key --delay 150 KP_Up KP_Up
spelt_out() { [ "$(tail -n +"$((from + 1))" "$spoken" | wc -l)" -ge 11 ]; }
wait_until 15 spelt_out || true
quiet 1
# said_as CHARACTER SAID: whether SAID is how Orca says the character:
# letters and digits as themselves; punctuation by name (Orca 43) or as
# itself, left to speech-dispatcher to name (Orca 48).
said_as() {
    [ "$2" = "$1" ] || { [[ "$1" =~ [^A-Za-z0-9] ]] && [[ "$2" =~ ^[a-z][a-z\ ]*$ ]]; }
}
mapfile -t spelt < <(tail -n +"$((from + 1))" "$spoken" | tail -n 10)
for ((i = 0; i < 10; i++)); do
    said_as "${password:i:1}" "${spelt[i]:-}" ||
        fail "character $((i + 1)) '${password:i:1}' was spelt '${spelt[i]:-}'"
done
# Character by character: keypad 2 says the one under the review cursor,
# keypad 3 moves to the next.
position=0
for key in KP_Down KP_Page_Down KP_Page_Down; do
    [ "$key" = KP_Down ] || position=$((position + 1))
    from=$(wc -l <"$spoken")
    xdotool key "$key"
    said_more() { [ "$(wc -l <"$spoken")" -gt "$from" ]; }
    wait_until 5 said_more || true
    quiet 1
    said=$(tail -n +"$((from + 1))" "$spoken" | tail -n 1)
    said_as "${password:position:1}" "$said" ||
        fail "$key on character $((position + 1)) '${password:position:1}' said '$said'"
done

cp "$spoken" "$spoken_copy"
echo "Orca $orca_version, Qt $qt_version: after Generate, $(if [ -n "$after_generate" ]; then echo "the password"; else echo nothing; fi)" |
    tee "$artifacts/screen-reader-$order.result"
echo "PASS [$scenario]"
