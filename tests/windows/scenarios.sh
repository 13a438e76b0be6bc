#!/usr/bin/env bash
# One end-to-end scenario against quorvel.exe under Wine, in a real X server:
# mouse and keys from xdotool, the clipboard read by another Windows process
# (clipboard_probe) and by xclip through Wine's clipboard bridge, the window
# read as a screen reader reads it (uia_probe, beside clipboard_probe).
# Usage: scenarios.sh SCENARIO QUORVEL_EXE CLIPBOARD_PROBE_EXE WINE_RUN ARTIFACT_DIR
# Runs inside xvfb-run (see CMakeLists.txt), with one Wine session for all
# the Windows programs of the scenario.
set -euo pipefail

scenario=$1 program=$2 probe_exe=$3 wine_run=$4 artifacts=$5
# The display's scale, as wine-run sets it in the Windows settings.
dpi=${QUORVEL_WINE_DPI:-96}
# What each run leaves: windows-NAME.png at 96 dpi, windows-NAME-144dpi.png at 144.
tag=""
[ "$dpi" = 96 ] || tag=-${dpi}dpi
mkdir -p "$artifacts"
output="$artifacts/windows-$scenario$tag.output"
export QUORVEL_WINE_SESSION=shared
trap 'wineserver -k 2>/dev/null || true' EXIT
source "$(dirname "$0")/../support/x11_driving.sh"

probe() { QUORVEL_WINE_TIMEOUT=60 "$wine_run" "$probe_exe" "$@" 2>>"$output"; }

start_program() {
    "$wine_run" "$program" >"$output" 2>&1 &
    program_pid=$!
    window=$(wait_for_window Quorvel "$program_pid")
}

# The clipboard's formats as another Windows program lists them: "NAME: DATA".
formats() { probe formats | tr -d '\r'; }
clipboard() { formats | sed -n 's/^CF_UNICODETEXT: //p'; }
clipboard_state() { formats; }

expect_secret_marks() {
    local listed
    listed=$(formats)
    for mark in 'ExcludeClipboardContentFromMonitorProcessing: 01000000' \
        'CanIncludeInClipboardHistory: 00000000' 'CanUploadToCloudClipboard: 00000000' \
        'Clipboard Viewer Ignore: '; do
        grep -q "^$mark" <<<"$listed" || fail "no '$mark' on the clipboard: $listed"
    done
    ! grep -q '^QuorvelEarlier' <<<"$listed" || fail "what the clipboard held before is still there"
}

# What a Windows user sees, kept with the build.
screenshot() { # FILE
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$1" || fail "no screenshot"
}

# The window is at the display's dpi, scaled by the program itself. (Wine
# tells another process "per monitor" for every window, so only the dpi can
# tell anything here.)
expect_aware() { # DPI
    local reported
    reported=$(probe dpi Quorvel | tr -d '\r')
    [[ "$reported" =~ ^dpi\ $1\ per-monitor(-v2)?$ ]] || fail "DPI awareness: $reported"
}

close_program() {
    probe close Quorvel || fail "could not ask the window to close"
    local status=0
    wait "$program_pid" || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status after closing the window"
}

# Something else on the clipboard first, in two formats.
probe set "left alone" || fail "could not fill the clipboard"
copied="left alone"
start_program
case "$scenario" in
start_up_state)
    [ "$(xdotool getwindowname "$window")" = "Quorvel" ] || fail "caption"
    # The whole window scaled, its client area within a pixel of rounding.
    [ "$(probe window Quorvel | tr -d '\r')" = "client $(scaled 250)x$(scaled 152) responding" ] ||
        fail "window: $(probe window Quorvel)"
    expect_aware "$dpi"
    screenshot "$artifacts/windows-window$tag.png"
    # Copy starts disabled: clicking it leaves the clipboard as it was.
    before=$(clipboard_state)
    click "${copy[@]}"
    expect_unchanged "Copy before any password was shown"
    click "${generate[@]}"
    click "${copy[@]}"
    expect_changed
    ;;
generate_then_copy)
    copy_password
    expect_password 10 "$copied"
    expect_secret_marks
    # The same text through Wine's bridge to the X clipboard, as a Linux program sees it.
    [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$copied" ] || fail "the X clipboard holds another text"
    # A new password, or the wait for other text fails.
    copy_password
    expect_password 10 "$copied"
    click "${generate[@]}"
    screenshot "$artifacts/windows-window-password$tag.png"
    ;;
length_25_becomes_18)
    click "${length_field[@]}"
    keys ctrl+a 2 5
    copy_password
    expect_password 18 "$copied"
    ;;
enter_presses_focused_button)
    # UpperCase, LowerCase, Numeric, the length field, then Generate; Copy next once enabled.
    before=$(clipboard_state)
    keys Tab Tab Tab Tab Return
    expect_unchanged "Return on Generate"
    keys Tab KP_Enter
    expect_changed
    expect_password 10 "$copied"
    expect_secret_marks
    ;;
held_clipboard)
    # Another program holds the clipboard open while Copy is clicked, and
    # lets go only once Qt has given up: after three tries within about
    # 300 ms, with a warning on its debug output.
    click "${generate[@]}"
    before=$(clipboard_state)
    mkfifo "$artifacts/windows-hold.input"
    probe hold <"$artifacts/windows-hold.input" >"$artifacts/windows-hold.output" &
    holder=$!
    # It holds the clipboard until its input ends.
    exec 4>"$artifacts/windows-hold.input"
    rm "$artifacts/windows-hold.input"
    held() { grep -q held "$artifacts/windows-hold.output"; }
    wait_until 30 held || fail "the clipboard could not be held: $(cat "$artifacts/windows-hold.output")"
    started=$(date +%s%N)
    click "${copy[@]}"
    [ "$(probe window Quorvel | tr -d '\r')" = "client 250x152 responding" ] ||
        fail "the window does not respond while the clipboard is held"
    echo "Copy while held: the window answered $(((($(date +%s%N) - started)) / 1000000)) ms after the click"
    qt_gave_up() { grep -q 'OleSetClipboard: Failed to set mime data' "$output"; }
    wait_until 30 qt_gave_up || fail "no warning from Qt: $(cat "$output")"
    exec 4>&-
    wait "$holder" || fail "the holder failed: $(cat "$artifacts/windows-hold.output")"
    # The clipboard keeps what it held.
    [ "$(clipboard_state)" = "$before" ] || fail "the clipboard changed while it was held: $(formats)"
    # Once it has let go, Copy works again.
    copy_password
    expect_password 10 "$copied"
    expect_secret_marks
    ;;
process_dacl)
    # Another process of the same user may see the program and end it, but
    # not read or write its memory, start threads in it or take its handles.
    rights=$(probe process Quorvel | tr -d '\r')
    echo "$rights"
    for right in VM_READ VM_WRITE CREATE_THREAD DUP_HANDLE; do
        grep -qx "$right refused" <<<"$rights" || fail "$right not refused"
    done
    for right in TERMINATE QUERY_LIMITED_INFORMATION; do
        grep -qx "$right granted" <<<"$rights" || fail "$right not granted"
    done
    # The DACL as set: the user's three rights, and the owner's read-only.
    grep -qE '^dacl D:P?\(A;;0x101001;;;S-1-5-21-[0-9-]+\)\(A;;RC;;;OW\)$' <<<"$rights" ||
        fail "another DACL: $(grep '^dacl' <<<"$rights")"
    # The control: Wine's Notepad, with the default DACL, is open to the same probe.
    "$wine_run" notepad >/dev/null 2>&1 &
    wait_for_window 'Untitled - Notepad' >/dev/null
    probe process 'Untitled - Notepad' | tr -d '\r' | grep -qx 'VM_READ granted' ||
        fail "the control process could not be read either"
    probe close 'Untitled - Notepad'
    ;;
screen_reader_view)
    # What a screen reader reads, from another process through UI Automation
    # (of the program without its process DACL: see CMakeLists.txt).
    read_tree() { # NAME
        local status=0
        QUORVEL_WINE_TIMEOUT=60 "$wine_run" "$(dirname "$probe_exe")/uia_probe.exe" tree Quorvel \
            2>>"$output" | tr -d '\r' >"$artifacts/windows-uia-$1.txt" || status=$?
        tree=$(cat "$artifacts/windows-uia-$1.txt")
        return "$status"
    }
    expected_tree() { # PASSWORD_LABEL COPY_STATE
        printf '%s\n' "Window 'Quorvel' enabled" \
            "  Group 'Password' enabled" "    Text '$1' enabled" \
            "  Group 'Include' enabled" "    CheckBox 'UpperCase' enabled" "    CheckBox 'LowerCase' enabled" \
            "    CheckBox 'Numeric' enabled" "    CheckBox 'Extra Chars' enabled" \
            "  Group 'Length' enabled" "    Edit 'Length' enabled" \
            "  Button 'Generate' enabled" "  Button 'Copy' $2"
    }
    status=0
    read_tree start || status=$?
    [ "$(head -n 1 <<<"$tree")" = "Window 'Quorvel' enabled" ] || fail "the window as read: $tree"
    [ "$status" = 0 ] || fail "the tree could not be read (status $status): $tree"
    # An empty label is read by its frame's caption.
    [ "$tree" = "$(expected_tree Password disabled)" ] || fail "the tree at start: $tree"
    copy_password
    password=$copied
    expect_password 10 "$password"
    read_tree password || fail "the tree could not be read after Generate"
    [ "$tree" = "$(expected_tree "$password" enabled)" ] || fail "the tree after Generate: $tree"
    ;;
close_ends_with_exit_code_0) ;;
*) fail "unknown scenario" ;;
esac
close_program
echo "PASS [$scenario]"
