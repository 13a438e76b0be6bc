#!/usr/bin/env bash
# One end-to-end scenario against the built program in a real X server.
# Usage: scenarios.sh SCENARIO PROGRAM X11_WINDOW_TOOL ARTIFACT_DIR
# Runs inside xvfb-run and dbus-run-session, with a runtime directory of its
# own (see CMakeLists.txt); the programs of another architecture's build run
# under QUORVEL_EMULATOR (qemu-user).
set -euo pipefail

scenario=$1 program=$2 tool=$3 artifacts=$4
read -ra emulator <<<"${QUORVEL_EMULATOR:-}"
mkdir -p "$artifacts"
output="$artifacts/$scenario.output"

# scaled_DPI: the desktop's Xft.dpi, which Qt turns into a scale of DPI/96.
dpi=96
case "$scenario" in
scaled_*)
    dpi=${scenario#scaled_}
    printf 'Xft.dpi: %s\n' "$dpi" | xrdb -nocpp -merge
    ;;
esac
source "$(dirname "$0")/../support/x11_driving.sh"

# What runs beside the program, ended with the scenario.
helpers=()
trap 'kill "${helpers[@]}" 2>/dev/null || true' EXIT
program_env=(env)
case "$scenario" in
display_over_tcp)
    # The program reaches the display as ssh -X has it do, over TCP on the
    # loopback (socat forwards it to the server's own socket), with the
    # server's cookie for that display number. The server shares no memory
    # with it (CMakeLists.txt), as a display elsewhere cannot.
    number=${DISPLAY#:}
    number=${number%%.*}
    # socat says when it listens, and ends at once where the port is taken.
    socat_log=$artifacts/display-over-tcp.socat
    listening_or_ended() { grep -q 'listening on' "$socat_log" || ! kill -0 "${helpers[-1]}" 2>/dev/null; }
    for forwarded in $(seq 50 99); do
        socat -d -d "TCP-LISTEN:$((6000 + forwarded)),bind=127.0.0.1,fork" "UNIX-CONNECT:/tmp/.X11-unix/X$number" \
            2>"$socat_log" &
        helpers+=($!)
        wait_until 10 listening_or_ended || fail "socat neither listened nor ended: $(cat "$socat_log")"
        kill -0 "${helpers[-1]}" 2>/dev/null && break
    done
    cookie=$(xauth list "$DISPLAY" | awk '{print $3; exit}')
    xauth add "127.0.0.1:$forwarded" MIT-MAGIC-COOKIE-1 "$cookie"
    xauth add "$(uname -n)/unix:$forwarded" MIT-MAGIC-COOKIE-1 "$cookie"
    program_env+=("DISPLAY=127.0.0.1:$forwarded")
    ;;
input_method)
    # The keys reach the window through IBus, as an input method user's do;
    # dbus-monitor on IBus's own bus sees each one pass.
    HOME=$(mktemp -d)
    export HOME
    # IBus's portal, which the sandboxed program reaches IBus by, is started
    # by the bus: it must find the daemon in the same home.
    dbus-update-activation-environment HOME="$HOME" || fail "could not give the bus the test's home"
    ibus-daemon --panel=disable --replace >"$artifacts/input-method.log" 2>&1 &
    helpers+=($!)
    address=
    ibus_up() { address=$(ibus address 2>/dev/null) && [ "$address" != "(null)" ]; }
    wait_until 10 ibus_up || fail "IBus did not start: $(cat "$artifacts/input-method.log")"
    dbus-monitor --address "$address" "interface='org.freedesktop.IBus.InputContext'" \
        >"$artifacts/input-method.monitor" 2>&1 &
    helpers+=($!)
    program_env+=(QT_IM_MODULE=ibus)
    ;;
esac

start_program() {
    "${program_env[@]}" "${emulator[@]}" "$program" >"$output" 2>&1 &
    program_pid=$!
    window=$(wait_for_window Quorvel "$program_pid")
}

close_program() {
    "${emulator[@]}" "$tool" close "$window"
    program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
    wait_until 10 program_ended || fail "still running 10 s after its window was closed"
    local status=0
    wait "$program_pid" || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status after closing the window"
}

start_program
case "$scenario" in
start_up_state)
    [ "$(xdotool getwindowname "$window")" = "Quorvel" ] || fail "caption: '$(xdotool getwindowname "$window")', not 'Quorvel'"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -eq 250 ] && [ "$HEIGHT" -eq 152 ] || fail "client area ${WIDTH}x$HEIGHT"
    # Centred on the 1024 x 768 screen.
    [ $((X - 387)) -ge -1 ] && [ $((X - 387)) -le 1 ] && [ $((Y - 308)) -ge -1 ] && [ $((Y - 308)) -le 1 ] ||
        fail "not centred: $X,$Y"
    # Copy starts disabled: clicking it takes no ownership of the clipboard.
    before=$(clipboard_state)
    click "${copy[@]}"
    expect_unchanged "Copy before any password was shown"
    click "${generate[@]}"
    click "${copy[@]}"
    expect_changed
    ;;
generate_then_copy)
    copy_password
    first=$copied
    expect_password 10 "$first"
    targets=$(clipboard -t TARGETS)
    grep -qx 'UTF8_STRING' <<<"$targets" || fail "no plain text on the clipboard: $targets"
    [ "$(clipboard -t x-kde-passwordManagerHint)" = "secret" ] || fail "not marked as secret: $targets"
    [ "$(clipboard -t application/x-copyq-hidden)" = "1" ] || fail "not hidden from CopyQ: $targets"
    "${emulator[@]}" "$tool" grab "$window" "$artifacts/quorvel-window.png" || fail "no screenshot"
    # A new password, or the wait for other text fails.
    copy_password
    expect_password 10 "$copied"
    ;;
length_25_becomes_18)
    click "${length_field[@]}"
    keys ctrl+a 2 5
    copy_password
    expect_password 18 "$copied"
    ;;
keyboard_clears_every_class)
    printf 'left alone' | xclip -selection clipboard
    left_alone() { [ "$(clipboard)" = "left alone" ]; }
    wait_until 10 left_alone || fail "xclip did not take the clipboard"
    before=$(clipboard_state)
    # The focus starts on UpperCase; Tab passes over the disabled Copy, so the
    # fourth box reached is Extra Chars.
    keys space Tab space Tab space Tab Tab Tab space
    click "${generate[@]}"
    click "${copy[@]}"
    expect_unchanged "Copy with no class checked"
    click "${upper_case[@]}"
    click "${generate[@]}"
    click "${copy[@]}"
    expect_changed
    ;;
enter_presses_focused_button)
    # UpperCase, LowerCase, Numeric, the length field, then Generate; Copy next once enabled.
    before=$(clipboard_state)
    keys Tab Tab Tab Tab Return
    expect_unchanged "Return on Generate"
    keys Tab KP_Enter
    expect_changed
    expect_password 10 "$copied"
    ;;
scaled_*)
    # The window scales as a whole, and an 18-character password is shown and copied.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -eq "$(scaled 250)" ] && [ "$HEIGHT" -eq "$(scaled 152)" ] ||
        fail "client area ${WIDTH}x$HEIGHT at $dpi dpi"
    click "${length_field[@]}"
    keys ctrl+a 1 8
    copy_password
    expect_password 18 "$copied"
    "${emulator[@]}" "$tool" grab "$window" "$artifacts/quorvel-window-$dpi-dpi.png" || fail "no screenshot"
    ;;
display_over_tcp)
    copy_password
    expect_password 10 "$copied"
    ;;
input_method)
    click "${length_field[@]}"
    keys ctrl+a 1 2
    copy_password
    expect_password 12 "$copied"
    grep -q ProcessKeyEvent "$artifacts/input-method.monitor" || fail "no key went through IBus"
    ;;
close_ends_with_exit_code_0) ;;
*) fail "unknown scenario" ;;
esac
close_program
echo "PASS [$scenario]"
