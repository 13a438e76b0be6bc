# Sourced, after tests/support/shell.sh, by the scripts that preload the
# confinement probe.

# probe_results OUTPUT LAST…: prints the probe's lines from the program's
# OUTPUT, without their "probe: ", once one of the attempts LAST has been
# reported (the probe runs at the first Copy); up to ten seconds.
probe_results() {
    local output=$1
    shift
    reported() {
        local last
        for last in "${@:2}"; do
            grep -q "^probe: $last " "$1" && return
        done
        return 1
    }
    wait_until 10 reported "$output" "$@" || true
    sed -n 's/^probe: //p' "$output"
}
