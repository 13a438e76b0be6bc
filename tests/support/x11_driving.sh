# Driving the window in a real X server with xdotool: where its controls
# are, clicks, keys, and what a copied password must look like. Sourced by the
# end-to-end scripts, which set $scenario, $window (the X window), $output
# (the program's output) and $program_pid (its process), and may set $dpi.
# xdotool's events reach the program in the order they are sent, so nothing
# waits after one: what reads the program's state back waits for it instead
# (wait_until).

# Centres of the controls, in 96 dpi pixels from the window's top-left corner.
upper_case=(22 86)
length_field=(136 89)
generate=(204 88)
copy=(204 128)

source "$(dirname "${BASH_SOURCE[0]}")/shell.sh"
source "$(dirname "${BASH_SOURCE[0]}")/window_process.sh"

scaled() { echo $((($1 * ${dpi:-96} + 48) / 96)); }

# wait_for_window NAME [PID]: prints the id of the visible window called NAME
# once it is there; fails after 30 s, or as soon as process PID has ended.
wait_for_window() {
    local name=$1 pid=${2:-} id=
    # Without --onlyvisible Qt's helper windows match as well.
    window_shown() {
        id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && return
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            fail "it ended before its window appeared: $(cat "$output" 2>/dev/null)"
        fi
        return 1
    }
    wait_until 30 window_shown || fail "no window \"$name\" appeared"
    echo "$id"
}

click() {
    xdotool mousemove --window "$window" "$(scaled "$1")" "$(scaled "$2")" click 1
}

keys() {
    xdotool windowfocus --sync "$window"
    xdotool key --delay 50 "$@"
}

expect_password() { # length text
    [[ "$2" =~ ^[A-Za-z0-9!#$%*+=?@~]{$1}$ ]] || fail "expected $1 characters from the pool, got '$2'"
    # Never echoed to the program's output.
    if grep -qF -- "$2" "$output"; then fail "the password appears in the program's output"; fi
}

# The clipboard as another program sees it: its text, and its targets and
# text (a script driving another system's program may define both anew).
# X11 forgets it once its owner exits (unless a clipboard manager runs), so
# read it while the program runs.
clipboard() { xclip -o -selection clipboard "$@" 2>/dev/null || true; }
clipboard_state() { echo "targets $(clipboard -t TARGETS | tr '\n' ' ')text '$(clipboard)'"; }

# What the clipboard last held; next_copy waits for other text and takes it.
copied=
clipboard_changed() {
    local now
    now=$(clipboard)
    [ -n "$now" ] && [ "$now" != "$copied" ]
}
next_copy() {
    wait_until 30 clipboard_changed ||
        fail "the clipboard still holds '$(clipboard)' 30 s after Copy; the program's threads:
$(threads_report "${program_pid:-}")"
    copied=$(clipboard)
}
copy_password() {
    click "${generate[@]}"
    click "${copy[@]}"
    next_copy
}
# expect_unchanged WHAT: WHAT has not changed the clipboard's targets or
# text from $before. Followed by a Copy that does and expect_changed, the
# same wait seeing it, so that a slow program cannot pass the first check.
# (With four suites on two processors beside other work, a Copy has taken
# over 2 s.)
state_changed() { [ "$(clipboard_state)" != "$before" ]; }
expect_unchanged() {
    nothing_within 5 state_changed || fail "$1 changed the clipboard: it now holds $(clipboard_state)"
}
expect_changed() {
    wait_until 5 state_changed || fail "the control: a Copy that acts was not seen within the same wait"
    copied=$(clipboard)
}
