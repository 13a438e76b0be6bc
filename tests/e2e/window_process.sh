# Sourced by the end-to-end scripts.

# window_process PID [PROGRAM]: the process that runs the window started as
# PID: the last of PID and its descendants that runs PROGRAM (by default,
# PID's own file), as where the program started the window in its sandbox.
window_process() {
    local found=$1 exe pid
    exe=$(readlink -f "${2:-/proc/$1/exe}")
    local queue=("$1")
    while [ "${#queue[@]}" -gt 0 ]; do
        pid=${queue[0]}
        queue=("${queue[@]:1}")
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$exe" ] || found=$pid
        # shellcheck disable=SC2207
        queue+=($(cat /proc/"$pid"/task/*/children 2>/dev/null))
    done
    echo "$found"
}
