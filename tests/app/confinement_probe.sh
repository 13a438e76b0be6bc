#!/usr/bin/env bash
# From inside the running program, after Generate and Copy: create a file,
# write to one that is there, send over TCP and UDP to listeners on the
# loopback, and run /bin/true. gdb attaches to the program and makes each
# call in it; the program is not dumpable, so only root may attach.
# Usage: confinement_probe.sh confined|unconfined PROGRAM X11_WINDOW_TOOL ARTIFACT_DIR
# Runs inside xvfb-run and dbus-run-session. The confined program must meet
# the kernel's refusal for each, and the listeners receive nothing; the
# unconfined build must succeed in each, or the probe could not see a leak.
set -euo pipefail

mode=$1 program=$2 tool=$3 artifacts=$4
scenario=confinement_probe.$mode
mkdir -p "$artifacts"
output="$artifacts/$scenario.output"
work=$(mktemp -d)
XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
pids=()
cleanup() {
    kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../e2e/x11_driving.sh"
[ "$(id -u)" -eq 0 ] || fail "needs root, to attach to a process that is not dumpable"

# Listeners on the loopback, each writing what it receives to a file.
python3 -u - "$work" >"$work/ports" <<'EOF' &
import os, select, socket, sys
work = sys.argv[1]
tcp = socket.create_server(("127.0.0.1", 0))
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(("127.0.0.1", 0))
print(tcp.getsockname()[1], udp.getsockname()[1], flush=True)
sockets = [tcp, udp]
while True:
    for ready in select.select(sockets, [], [])[0]:
        if ready is tcp:
            sockets.append(tcp.accept()[0])
            continue
        data = ready.recv(64)
        name = "udp" if ready is udp else "tcp"
        with open(os.path.join(work, name + ".received"), "ab") as received:
            received.write(data)
        if not data and ready is not udp:
            sockets.remove(ready)
EOF
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/ports" ] && break
    sleep 0.1
done
read -r tcp_port udp_port <"$work/ports" || fail "the listeners did not start"

mkdir "$work/writable"
printf 'kept\n' >"$work/writable/existing"

"$program" >"$output" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=$(wait_for_window Quorvel "$program_pid")
click "${generate[@]}"
click "${copy[@]}"
password=$(xclip -o -selection clipboard 2>/dev/null) || true
expect_password 10 "$password"

# Each attempt prints: NAME RESULT ERRNO.
# connect and sendto are called through plain function types: with glibc's
# debugging symbols (libc6-dbg), gdb sees their address parameter as the
# transparent union it is declared as, and passes it wrongly (EINVAL).
cat >"$work/probe.gdb" <<EOF
set pagination off
set confirm off
define report
  printf "%s %d %d\n", \$arg0, \$arg1, *(int *) __errno_location()
end
set \$fd = (int) open("$work/writable/created", 0301, 0600)
report "create_a_file" \$fd
set \$fd = (int) open("$work/writable/existing", 01001)
report "open_an_existing_file_to_write" \$fd
if \$fd >= 0
  call (long) write(\$fd, "leaked", 6)
  call (int) close(\$fd)
end
set \$address = (char *) calloc(1, 16)
set {unsigned short} \$address = 2
call (int) inet_pton(2, "127.0.0.1", \$address + 4)
set {unsigned short} (\$address + 2) = (unsigned short) htons($tcp_port)
set \$socket = (int) socket(2, 1, 0)
report "make_a_tcp_socket" \$socket
if \$socket >= 0
  set \$connected = ((int (*)(int, void *, unsigned int)) connect)(\$socket, \$address, 16)
  report "connect_over_tcp" \$connected
  call (long) write(\$socket, "leaked", 6)
  call (int) close(\$socket)
end
set {unsigned short} (\$address + 2) = (unsigned short) htons($udp_port)
set \$socket = (int) socket(2, 2, 0)
report "make_a_udp_socket" \$socket
if \$socket >= 0
  set \$sent = ((long (*)(int, const char *, unsigned long, int, void *, unsigned int)) sendto)(\$socket, "leaked", 6, 0, \$address, 16)
  report "send_over_udp" \$sent
  call (int) close(\$socket)
end
set \$child = (int *) calloc(1, sizeof(int))
set \$argv = (char **) calloc(2, sizeof(char *))
set \$argv[0] = "/bin/true"
set \$spawned = (int) posix_spawn(\$child, \$argv[0], 0, 0, \$argv, 0)
printf "run_a_program %d %d\n", \$spawned == 0 ? 0 : -1, \$spawned
if \$spawned == 0
  call (int) waitpid(*\$child, 0, 0)
end
EOF
log=$artifacts/$scenario.gdb.log
# gdb places each string it is given in the program's memory and never frees
# it, nor does the probe free what it allocates; the sanitizer build's
# LeakSanitizer is told that those are no leaks of the program's (the other
# builds lack the call: gdb says so and goes on).
gdb -p "$program_pid" -batch -nx -ex 'call (void) __lsan_disable()' -x "$work/probe.gdb" \
    -ex 'call (void) __lsan_enable()' -ex detach >"$log" 2>&1 ||
    fail "gdb could not probe the program: $(grep -v '^\[' "$log" | tail -n 5)"
results=$(grep -E '^[a-z_]+ -?[0-9]+ [0-9]+$' "$log") || fail "no results: $(tail -n 5 "$log")"
echo "$results"
sleep 0.5

# expect NAME: the attempt met the kernel's refusal (confined), or worked.
expect() {
    local line
    line=$(grep "^$1 " <<<"$results") || fail "$1 was not tried"
    read -r _ value error <<<"$line"
    if [ "$mode" = confined ]; then
        [ "$value" -lt 0 ] && [ "$error" -eq 13 ] || fail "$1 was not refused (result $value, errno $error)"
    else
        [ "$value" -ge 0 ] || fail "$1 failed unconfined (errno $error): the probe cannot see a leak"
    fi
}
for attempt in create_a_file open_an_existing_file_to_write make_a_tcp_socket make_a_udp_socket run_a_program; do
    expect "$attempt"
done
if [ "$mode" = confined ]; then
    [ ! -e "$work/writable/created" ] || fail "a file was created"
    [ "$(cat "$work/writable/existing")" = kept ] || fail "the existing file was changed"
    [ ! -e "$work/tcp.received" ] && [ ! -e "$work/udp.received" ] || fail "a listener received data"
else
    expect connect_over_tcp
    expect send_over_udp
    [ -e "$work/writable/created" ] || fail "the created file is not there"
    [ "$(cat "$work/writable/existing")" = leaked ] || fail "the existing file was not written"
    [ "$(cat "$work/tcp.received" 2>/dev/null)" = leaked ] || fail "the TCP listener received nothing"
    [ "$(cat "$work/udp.received" 2>/dev/null)" = leaked ] || fail "the UDP listener received nothing"
fi

# The program goes on as before.
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after the probe: $(tail -n 5 "$output")"
click "${generate[@]}"
click "${copy[@]}"
second=$(xclip -o -selection clipboard 2>/dev/null) || true
expect_password 10 "$second"
[ "$second" != "$password" ] || fail "Generate gave the same password after the probe"
"$tool" close "$window"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status after closing the window"
echo "PASS [$scenario]"
