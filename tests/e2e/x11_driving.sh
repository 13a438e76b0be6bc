# Driving the window in a real X server with xdotool: where its controls
# are, clicks, keys, and what a copied password must look like. Sourced by the
# end-to-end scripts, which set $scenario, $window (the X window) and $output
# (the program's output) and may set $dpi.

# Centres of the controls, in 96 dpi pixels from the window's top-left corner.
upper_case=(22 86)
length_field=(136 89)
generate=(204 88)
copy=(204 128)

source "$(dirname "${BASH_SOURCE[0]}")/window_process.sh"

scaled() { echo $((($1 * ${dpi:-96} + 48) / 96)); }

fail() {
    echo "FAIL [$scenario]: $*" >&2
    exit 1
}

# wait_for_window NAME [PID]: prints the id of the visible window called NAME
# once it is there; fails after 30 s, or as soon as process PID has ended.
wait_for_window() {
    local name=$1 pid=${2:-} id
    for _ in $(seq 300); do
        # Without --onlyvisible Qt's helper windows match as well.
        id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return
        fi
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            fail "it ended before its window appeared: $(cat "$output" 2>/dev/null)"
        fi
        sleep 0.1
    done
    fail "no window \"$name\" appeared"
}

# Events are handled asynchronously; wait for the program to catch up.
settle() { sleep 0.3; }

click() {
    xdotool mousemove --window "$window" "$(scaled "$1")" "$(scaled "$2")" click 1
    settle
}

keys() {
    xdotool windowfocus --sync "$window"
    xdotool key --delay 50 "$@"
    settle
}

expect_password() { # length text
    [[ "$2" =~ ^[A-Za-z0-9!#$%*+=?@~]{$1}$ ]] || fail "expected $1 characters from the pool, got '$2'"
    # Never echoed to the program's output.
    if grep -qF -- "$2" "$output"; then fail "the password appears in the program's output"; fi
}
