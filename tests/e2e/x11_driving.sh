# Driving the window in a real X server with xdotool: where its controls
# are, clicks, keys, and what a copied password must look like. Sourced by the
# end-to-end scripts, which set $scenario, $window (the X window) and $output
# (the program's output) and may set $dpi.

# Centres of the controls, in 96 dpi pixels from the window's top-left corner.
upper_case=(22 86)
length_field=(136 89)
generate=(204 88)
copy=(204 128)

scaled() { echo $((($1 * ${dpi:-96} + 48) / 96)); }

fail() {
    echo "FAIL [$scenario]: $*" >&2
    exit 1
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
