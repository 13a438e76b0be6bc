# An X server of its own for a script that starts one itself (the others
# run under xvfb-run, tests/CMakeLists.txt), with the same screen: sourced
# after shell.sh.

# start_xvfb DIR: Xvfb on the first display number no other server holds
# (-displayfd), 1024 x 768 at 96 dpi, no TCP; sets DISPLAY and xvfb_pid. Its
# output goes to DIR/xvfb.log. Whoever ends it waits for it: ending, it
# removes its display's socket, which a server started next may have taken.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_until 10 test -s "$1/display" || fail "Xvfb did not start: $(cat "$1/xvfb.log")"
    DISPLAY=:$(cat "$1/display")
    export DISPLAY
}
