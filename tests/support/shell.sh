# What every shell test shares, sourced: fail, and waiting for a state.
# A script sets $scenario, the name its failures are reported under, or
# $test_name where the two differ.

fail() {
    echo "FAIL [${test_name:-$scenario}]: $*" >&2
    exit 1
}

# QUORVEL_TIMEOUT_SCALE stretches every wait: the test presets that run under
# emulation or the sanitizers raise it.
timeout_scale=${QUORVEL_TIMEOUT_SCALE:-1}
scaled_seconds() { awk -v s="$1" -v f="$timeout_scale" 'BEGIN { print s * f }'; }

# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds; returns 1 once SECONDS times the scale have passed without.
wait_until() {
    local deadline
    # In milliseconds: mawk's integers stop at 2^31.
    deadline=$(($(now_ms) + $(awk -v s="$(scaled_seconds "$1")" 'BEGIN { printf "%d", s * 1000 }')))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}
now_ms() { echo $((${EPOCHREALTIME/[.,]/} / 1000)); }

# nothing_within SECONDS COMMAND...: COMMAND does not succeed within SECONDS
# times the scale. A check that must see nothing happen follows it with a
# control: the same wait seeing the same COMMAND succeed once something does
# happen, which shows it was long enough to see it.
nothing_within() { ! wait_until "$@"; }
