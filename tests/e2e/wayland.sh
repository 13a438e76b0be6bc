#!/usr/bin/env bash
# One end-to-end scenario against the built program on a real Wayland
# compositor: sway on its headless backend, keys from wtype's virtual
# keyboard, the clipboard read by wl-paste from another client, pictures by grim.
# Usage: wayland.sh SCENARIO PROGRAM HELPER ARTIFACT_DIR
set -euo pipefail

scenario=$1 program=$2 helper=$3 artifacts=$4 probe=${5:-}
mkdir -p "$artifacts"
app_id=org.example.quorvel
pool='A-Za-z0-9!#$%*+=?@~'

test_name=wayland.$scenario
source "$(dirname "$0")/../support/shell.sh"
source "$(dirname "$0")/../support/window_process.sh"
source "$(dirname "$0")/../app/probe_results.sh"

# sway refuses to run as root, so as root everything here runs as an
# unprivileged system user, made the first time.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    user=quorvel-wayland
    id "$user" >/dev/null 2>&1 ||
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
    as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
fi
runtime=$(mktemp -d)
pids=()
cleanup() {
    kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT
# The user may not reach the build tree (a clone under /root): it gets
# copies, the window's program where the launcher looks for it.
mkdir -p "$runtime/app" "$runtime/libexec/quorvel"
cp "$program" "$helper" "$runtime/app/"
window=$(dirname "$program")/../libexec/quorvel/quorvel-window
[ ! -e "$window" ] || cp "$window" "$runtime/libexec/quorvel/"
program=$runtime/app/$(basename "$program") helper=$runtime/app/$(basename "$helper")
if [ -n "$probe" ]; then
    # Where the sandbox shows it: among the user's font settings.
    mkdir -p "$runtime/config/fontconfig"
    cp "$probe" "$runtime/config/fontconfig/"
    probe=$runtime/config/fontconfig/$(basename "$probe")
fi
cat >"$runtime/sway.config" <<'CONFIG'
output HEADLESS-1 resolution 1024x768
default_border none
default_floating_border none
CONFIG
[ ${#as_user[@]} -eq 0 ] || chown -R "$user:" "$runtime"
chmod 700 "$runtime"

display='' swaysock=''
"${as_user[@]}" env -i PATH=/usr/bin:/bin HOME=/nonexistent XDG_RUNTIME_DIR="$runtime" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$runtime/sway.config" >"$artifacts/wayland-$scenario.sway.log" 2>&1 &
pids+=($!)
sway_up() {
    display=$(cd "$runtime" && ls wayland-? 2>/dev/null | head -n 1) || true
    swaysock=$(ls "$runtime"/sway-ipc.*.sock 2>/dev/null | head -n 1) || true
    [ -n "$display" ] && [ -n "$swaysock" ]
}
wait_until 10 sway_up || fail "sway did not start: $(tail -n 5 "$artifacts/wayland-$scenario.sway.log")"

# Every client of the compositor runs with the same small environment.
client=("${as_user[@]}" env -i PATH=/usr/bin:/bin HOME=/nonexistent LANG=C.UTF-8 XDG_RUNTIME_DIR="$runtime"
    WAYLAND_DISPLAY="$display" SWAYSOCK="$swaysock")
client() { "${client[@]}" "$@"; }

# start [NAME=VALUE...] WHAT...: a client whose window comes up; leaves its node of the
# compositor's tree in $node. The PID in $pids is the client itself.
start() {
    "${client[@]}" QT_QPA_PLATFORM=wayland "$@" >"$artifacts/wayland-$scenario.output" 2>&1 &
    pids+=($!)
    local what
    for what; do
        [[ $what == *=* ]] || break
    done
    node=''
    # Up once the compositor has given it the focus, as it does a new window.
    window_focused() {
        node=$(client swaymsg -r -t get_tree |
            jq -c ".. | objects | select(.pid? == $(window_process "${pids[-1]}" "$what"))") || true
        [ -n "$node" ] && jq -e .focused <<<"$node" >/dev/null
    }
    wait_until 10 window_focused || fail "no window came up and took the focus: ${node:-none}"
    [ "$(jq -r .app_id <<<"$node")" = "$app_id" ] || fail "the app id is not $app_id: $node"
}

stop_last() {
    kill "${pids[-1]}"
    wait "${pids[-1]}" 2>/dev/null || true
    unset 'pids[-1]'
    window_gone() { ! grep -q "\"$app_id\"" <<<"$(client swaymsg -r -t get_tree)"; }
    wait_until 5 window_gone || fail "the window stayed"
}

# A virtual keyboard that stays in the seat, started before the program in
# the scenarios that type. Without it the seat has no keyboard until each
# wtype brings one; the program asks for its own wl_keyboard only then, and
# keys sent before the compositor has that request go nowhere, more of them
# the busier the machine.
keep_a_keyboard() {
    # Not through client(): a function run in the background is a subshell,
    # and its PID in $pids would leave wtype holding the test's output open.
    "${client[@]}" wtype -s 3600000 >/dev/null 2>&1 &
    pids+=($!)
    seat_has_keyboard() { client swaymsg -r -t get_inputs | jq -e 'any(.[]; .type == "keyboard")' >/dev/null; }
    wait_until 10 seat_has_keyboard || fail "no keyboard in the seat"
}

# One wtype process for a whole sequence, led by a key that may be dropped:
# the first key after the virtual keyboard sets its keymap can be lost.
keys() { client wtype -k Shift_L "$@"; }

clipboard() { client wl-paste --no-newline "$@" 2>/dev/null || true; }

# copied [OLD]: the clipboard once it holds text other than OLD: wtype returns
# as soon as the keys are sent, and a loaded machine (or a sanitizer build)
# may take a while to act on them. Up to ten seconds; empty if nothing came.
copied() {
    local text=''
    new_text() {
        text=$(clipboard)
        [ -n "$text" ] && [ "$text" != "${1:-}" ]
    }
    wait_until 10 new_text "${1:-}" || true
    printf '%s' "$text"
}

window_picture() { # FILE
    local rect
    rect=$(jq -r '.rect | "\(.x),\(.y) \(.width)x\(.height)"' <<<"$node")
    client grim -g "$rect" "$runtime/picture.png"
    cp "$runtime/picture.png" "$1"
}

expect_password() { # LENGTH CLASS TEXT
    [[ "$3" =~ ^[$2]{$1}$ ]] || fail "expected $1 characters of [$2], got '$3'"
}

expect_secret_text() {
    local types
    types=$(clipboard --list-types)
    grep -qx 'text/plain;charset=utf-8' <<<"$types" || fail "no plain text on the clipboard: $types"
    [ "$(clipboard --type x-kde-passwordManagerHint)" = secret ] || fail "not marked secret: $types"
    [ "$(clipboard --type application/x-copyq-hidden)" = 1 ] || fail "not hidden from CopyQ: $types"
}

case "$scenario" in
keyboard_generate_copy)
    keep_a_keyboard
    start "$program"
    # A native window, not XWayland's, of the window's size, with the focus.
    [ "$(jq -r .shell <<<"$node")" = xdg_shell ] || fail "not a native Wayland window: $node"
    [ "$(jq -r '"\(.geometry.width)x\(.geometry.height)"' <<<"$node")" = 250x152 ] || fail "size: $node"
    [ "$(jq -r .focused <<<"$node")" = true ] || fail "the window has no focus"
    # From the start-up state, with the focus on UpperCase: clear UpperCase
    # and LowerCase, Tab past Numeric, the length field and Generate to the
    # next control, which is Extra Chars only while Copy is disabled; clear
    # it, back to Generate, press it, then Copy.
    keys -k space -k Tab -k space -k Tab -k Tab -k Tab -k Tab -k space \
        -M shift -k Tab -m shift -k space -k Tab -k space
    copied=$(copied)
    expect_password 10 0-9 "$copied"
    expect_secret_text
    window_picture "$artifacts/wayland-window.png"
    stop_last
    # The same password drawn by a window that was told it: the label's
    # pixels must match, so what was copied is exactly what was shown.
    start "$helper" replica "$copied"
    window_picture "$runtime/replica.png"
    "$helper" same-pixels "$artifacts/wayland-window.png" "$runtime/replica.png" 24 24 201 25 ||
        fail "the copied text is not the one shown"
    ;;
enter_presses_focused_button)
    keep_a_keyboard
    start "$program"
    # Return in the length field presses nothing; on Generate and Copy,
    # Return and keypad Enter do what Space does.
    keys -k Tab -k Tab -k Tab -M ctrl -k a -m ctrl -k 2 -k 5 -k Return
    [ -z "$(clipboard --list-types)" ] || fail "something reached the clipboard"
    keys -k Tab -k Return -k Tab -k KP_Enter
    expect_password 18 "$pool" "$(copied)"
    expect_secret_text
    ;;
compositor_probe_*)
    # The probe asks at the first Copy, on a connection of its own, which of
    # the compositor's privileged protocols it is offered.
    keep_a_keyboard
    start XDG_CONFIG_HOME="$runtime/config" LD_PRELOAD="$probe" ASAN_OPTIONS=verify_asan_link_order=0 "$program"
    keys -k Tab -k Tab -k Tab -k Tab -k space -k Tab -k space
    expect_password 10 "$pool" "$(copied)"
    output=$artifacts/wayland-$scenario.output
    results=$(probe_results "$output" bind_the_screen_capture reach_the_compositor)
    echo "$results"
    for name in bind_the_virtual_keyboard bind_the_virtual_pointer bind_the_clipboard_reader bind_the_screen_capture; do
        line=$(grep "^$name " <<<"$results") || fail "$name was not tried: $(tail -n 5 "$output")"
        read -r _ value _ <<<"$line"
        if [ "$scenario" = compositor_probe_sandboxed ]; then
            [ "$value" -lt 0 ] || fail "$name was offered to the sandboxed window ($line)"
        else
            [ "$value" -ge 0 ] || fail "$name was not offered unconfined ($line): the probe cannot see it"
        fi
    done
    ;;
accessible_copy_after_a_key)
    # Generate and Copy pressed through accessibility actions alone, after
    # the window has had one key event (a Shift; sent twice, as the first may
    # be lost): the clipboard takes it.
    keep_a_keyboard
    start "$helper" accessible-copy-after-key
    keys -k Shift_L
    password=$(copied)
    kill -0 "${pids[-1]}" || fail "the helper ended"
    expect_password 10 "$pool" "$password"
    expect_secret_text
    ;;
accessible_copy_without_input)
    # The same with no input event at all: the compositor takes a new
    # clipboard only with the serial of an input event it gave the program,
    # and Qt has none to give, so nothing is copied and the clipboard keeps
    # what it held.
    # Then, the control: a key, and the same presses copy within the same
    # wait.
    client wl-copy 'left alone'
    keep_a_keyboard
    start "$helper" accessible-copy
    pressed() { [ "$(grep -c '^Copy pressed$' "$artifacts/wayland-$scenario.output")" -ge "$1" ]; }
    wait_until 10 pressed 1 || fail "the helper did not press Copy: $(tail -n 5 "$artifacts/wayland-$scenario.output")"
    clipboard_changed() { [ "$(clipboard)" != 'left alone' ]; }
    nothing_within 5 clipboard_changed || fail "the clipboard changed: '$(clipboard)'"
    kill -0 "${pids[-1]}" || fail "the helper ended"
    keys -k Shift_L
    wait_until 10 pressed 2 || fail "the helper did not press Copy after a key"
    wait_until 5 clipboard_changed || fail "the control: a Copy after a key was not seen within the same wait"
    expect_password 10 "$pool" "$(clipboard)"
    ;;
cliphist | cliphist_guarded | clipman | clipman_guarded)
    # A clipboard history fed by wl-paste --watch as its users run it:
    # plainly, or behind a guard that stores nothing offered with the KDE
    # mark (the advice in SECURITY.md). An ordinary copy first, to show it
    # watches; then Generate and Copy; then another password, shown but not
    # copied, which it must not have; then another ordinary copy, kept once
    # the password has been dealt with. What it did with the password must
    # be what SECURITY.md says of these versions. QUORVEL_WL_CLIPBOARD may
    # name a folder holding another wl-clipboard's wl-paste and wl-copy, to
    # measure that one (docs/desktops.md).
    manager=${scenario%_guarded}
    tools=/usr/bin
    if [ -n "${QUORVEL_WL_CLIPBOARD:-}" ]; then
        tools=$runtime/wl-clipboard
        mkdir -p "$tools"
        cp "$QUORVEL_WL_CLIPBOARD/wl-paste" "$QUORVEL_WL_CLIPBOARD/wl-copy" "$tools/"
        [ ${#as_user[@]} -eq 0 ] || chown -R "$user:" "$tools"
    fi
    # clipman keeps its history in ~/.local/share, which it does not make.
    home=$runtime/home
    mkdir -p "$home/.local/share"
    [ ${#as_user[@]} -eq 0 ] || chown -R "$user:" "$home"
    with_tools() { client env PATH="$tools:/usr/bin:/bin" HOME="$home" XDG_CACHE_HOME="$runtime" "$@"; }
    case "$manager" in
    cliphist)
        store='cliphist store' watch=(wl-paste --watch)
        history() { with_tools cliphist list 2>/dev/null; }
        ;;
    clipman)
        # As its manual says; it then serves each item again itself.
        store='clipman store' watch=(wl-paste -t text --watch)
        history() { cat "$home/.local/share/clipman.json" 2>/dev/null; }
        ;;
    esac
    in_history() { history | grep -qF -- "$1"; }
    seen() { wait_until 10 in_history "$1"; }
    guard="if wl-paste --list-types | grep -qx x-kde-passwordManagerHint; then cat >/dev/null; else $store; fi"
    [ "$scenario" = "$manager" ] && feed=($store) || feed=(sh -c "$guard")
    # Not through with_tools(): a function in the background is a subshell,
    # whose kill would leave the watch running, holding the test's output
    # open past its end (a census run timed out so).
    "${client[@]}" env PATH="$tools:/usr/bin:/bin" HOME="$home" XDG_CACHE_HOME="$runtime" "${watch[@]}" "${feed[@]}" \
        >"$artifacts/wayland-$scenario.watch.log" 2>&1 &
    pids+=($!)
    watcher=$!
    watching=false
    for attempt in 1 2 3 4 5; do
        with_tools wl-copy "ordinary copy $attempt"
        if seen "ordinary copy $attempt"; then
            watching=true
            break
        fi
    done
    $watching || fail "$manager kept no ordinary copy"
    keep_a_keyboard
    start "$program"
    # UpperCase, LowerCase, Numeric, the length field, Generate; then Copy.
    keys -k Tab -k Tab -k Tab -k Tab -k space -k Tab -k space
    password=$(copied)
    expect_password 10 "$pool" "$password"
    # Waited for before the next copy: wl-paste reads only the selection it
    # finds, so a copy soon after would take the password's place on a
    # loaded machine. Not kept within 10 s counts as not kept.
    if seen "$password"; then kept=kept; else kept='did not keep'; fi
    # Back to Generate and press it: a password that was never copied.
    keys -M shift -k Tab -m shift -k space
    with_tools wl-copy 'after the password'
    seen 'after the password' || fail "$manager kept nothing after the password"
    kept_history=$(history)
    # Only now Copy, to learn what it was, with the watch ended. clipman
    # serves what it stored again, and says nothing of when: a Copy made
    # before that would be replaced, so a fixed time (scaled) first.
    kill "$watcher"
    wait "$watcher" 2>/dev/null || true
    sleep "$(scaled_seconds 1)"
    # The keys wait for the window to have the keyboard focus again.
    program_focused() {
        client swaymsg -r -t get_tree | jq -e ".. | objects | select(.app_id? == \"$app_id\") | .focused" >/dev/null
    }
    wait_until 10 program_focused || fail "the window did not get the focus back after wl-copy"
    keys -k Tab -k space
    decoy=$(copied 'after the password')
    expect_password 10 "$pool" "$decoy"
    [ "$decoy" != "$password" ] || fail "Generate drew no new password"
    if grep -qF -- "$decoy" <<<"$kept_history"; then fail "$manager kept a password that was never copied"; fi
    manager_version=$(dpkg-query -W -f='${Version}' "$manager")
    manager_version=${manager_version#*:}
    versions="$manager ${manager_version%%[-+]*}, $(with_tools wl-paste --version | head -n 1)"
    [ "$scenario" = "$manager" ] || versions+=", guarded"
    echo "$versions: $kept the password" | tee "$artifacts/wayland-$scenario.result"
    # wl-clipboard 2.3 tells the command it runs that the clipboard holds a
    # secret (CLIPBOARD_STATE=sensitive, from the KDE mark), and cliphist
    # then keeps nothing; 2.2 does not, and cliphist keeps the password
    # unless the guard stops it. clipman reads no mark.
    case "$versions" in
    "cliphist 0.5.0, wl-clipboard 2.2.1" | "clipman 1.2.0, wl-clipboard 2.1.0" | "clipman 1.2.0, wl-clipboard 2.2.1")
        expected=kept
        ;;
    "cliphist 0.5.0, wl-clipboard 2.2.1, guarded" | "cliphist 0.5.0, wl-clipboard 2.3.0"* | \
        "clipman 1.2.0, wl-clipboard 2.1.0, guarded" | "clipman 1.2.0, wl-clipboard 2.2.1, guarded")
        expected='did not keep'
        ;;
    *) fail "nothing known of $versions: say in SECURITY.md what it did ($kept)" ;;
    esac
    [ "$kept" = "$expected" ] || fail "expected $versions to have $expected the password"
    ;;
*) fail "unknown scenario" ;;
esac
echo "PASS [wayland.$scenario]"
