# Sourced by the end-to-end scripts.

# window_process PID [PROGRAM]: the process that runs the window started as
# PID: the last of PID and its descendants that runs PROGRAM (by default,
# PID's own file) or the window's program PROGRAM's launcher starts
# (../libexec/quorvel/quorvel-window beside it), in its sandbox or not.
window_process() {
    local found=$1 exe window pid
    exe=$(readlink -f "${2:-/proc/$1/exe}")
    window=$(readlink -f "$(dirname "$exe")/../libexec/quorvel/quorvel-window")
    for pid in $(process_tree "$1"); do
        case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in
        "$exe" | "$window") found=$pid ;;
        esac
    done
    echo "$found"
}

# process_tree PID: PID and its descendants, parents first.
process_tree() {
    local queue=("$1") pid
    while [ "${#queue[@]}" -gt 0 ]; do
        pid=${queue[0]}
        queue=("${queue[@]:1}")
        echo "$pid"
        # shellcheck disable=SC2207
        queue+=($(cat /proc/"$pid"/task/*/children 2>/dev/null))
    done
}

# threads_report PID: every thread of PID and its descendants, a line each,
# with its state and the kernel function it waits in: what a failure that
# waited on the program shows of where it stood. (A thread's name may hold
# spaces, so its state is read after the name's closing parenthesis.)
threads_report() {
    local pid task
    [ -n "$1" ] || return 0
    for pid in $(process_tree "$1"); do
        for task in /proc/"$pid"/task/*; do
            printf '%s/%s %s %s %s\n' "$pid" "${task##*/}" "$(cat "$task/comm" 2>/dev/null)" \
                "$(sed 's/.*) //; s/ .*//' "$task/stat" 2>/dev/null)" "$(cat "$task/wchan" 2>/dev/null)"
        done
    done
}
