# Sourced by the end-to-end scripts.

# window_process PID [PROGRAM]: the process that runs the window started as
# PID: the last of PID and its descendants that runs PROGRAM (by default,
# PID's own file) or the window's program PROGRAM's launcher starts
# (../libexec/quorvel/quorvel-window beside it), in its sandbox or not.
window_process() {
    local found=$1 exe window pid
    exe=$(readlink -f "${2:-/proc/$1/exe}")
    window=$(readlink -f "$(dirname "$exe")/../libexec/quorvel/quorvel-window")
    local queue=("$1")
    while [ "${#queue[@]}" -gt 0 ]; do
        pid=${queue[0]}
        queue=("${queue[@]:1}")
        case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in
        "$exe" | "$window") found=$pid ;;
        esac
        # shellcheck disable=SC2207
        queue+=($(cat /proc/"$pid"/task/*/children 2>/dev/null))
    done
    echo "$found"
}
