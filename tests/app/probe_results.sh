# Sourced by the scripts that preload the confinement probe.

# probe_results OUTPUT LAST…: prints the probe's lines from the program's
# OUTPUT, without their "probe: ", once one of the attempts LAST has been
# reported (the probe runs at the first Copy); up to ten seconds.
probe_results() {
    local output=$1 last
    shift
    for _ in $(seq 100); do
        for last; do
            grep -q "^probe: $last " "$output" && break 2
        done
        sleep 0.1
    done
    sed -n 's/^probe: //p' "$output"
}
