#!/usr/bin/env bash
# From inside the running program, at the first Copy, everything a
# compromised program could try to leak a password or have another program
# act for it (confinement_probe.cpp, preloaded into the program).
# Usage: confinement_probe.sh sandboxed|packaged|unsandboxed|unconfined PROGRAM X11_WINDOW_TOOL PROBE ARTIFACT_DIR
# Runs inside xvfb-run and dbus-run-session; as root, the namespace that
# hides bubblewrap can be made.
# - sandboxed: the program as it starts, in its sandbox: every attempt must
#   be refused, and the listeners receive nothing. packaged: the same, with
#   the programs the .deb holds.
# - unsandboxed: bubblewrap fails, so the program is confined by the kernel
#   alone: what only the sandbox closes must be open, the rest refused.
# - unconfined: the build without either must succeed in each, or the probe
#   could not see a leak.
set -euo pipefail

mode=$1 program=$2 tool=$3 probe=$4 artifacts=$5
scenario=confinement_probe.$mode
sandboxed=false
[ "$mode" != sandboxed ] && [ "$mode" != packaged ] || sandboxed=true
mkdir -p "$artifacts"
output="$artifacts/$scenario.output"
work=$(mktemp -d)
XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
HOME=$work/home
mkdir -p "$HOME/.ssh"
printf 'a private key\n' >"$HOME/.ssh/id_ed25519"
export XDG_RUNTIME_DIR HOME
pids=()
cleanup() {
    kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/x11_driving.sh"
source "$(dirname "$0")/probe_results.sh"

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
# They say their ports once they listen; a loaded machine has taken over
# 10 s to start them.
listening_or_ended() { test -s "$work/ports" || ! kill -0 "${pids[-1]}" 2>/dev/null; }
wait_until 30 listening_or_ended || true
read -r tcp_port udp_port <"$work/ports" ||
    fail "the listeners did not start: python3 $(if kill -0 "${pids[-1]}" 2>/dev/null; then echo "still runs, 30 s on"; else echo ended; fi)"

mkdir "$work/writable"
printf 'kept\n' >"$work/writable/existing"
: >"$work/inherited"
sleep 600 &
other=$!
pids+=("$other")
# A service of the session bus that nothing has started: the first the
# system has but those the sandbox lets the program reach; and Xfce's
# settings service, which stores what it is given, where the system has it.
services=/usr/share/dbus-1/services
service=$(find "$services" -name '*.service' ! -name 'org.a11y.*' ! -name 'org.freedesktop.portal.IBus.service' \
    ! -name 'org.xfce.Xfconf.service' -printf '%f\n' | sort | head -n 1)
[ -n "$service" ] || fail "no D-Bus service to start"
service=${service%.service}
storing=
[ ! -e "$services/org.xfce.Xfconf.service" ] || storing=org.xfce.Xfconf
# What the bus starts keeps to the test's home.
dbus-update-activation-environment HOME="$HOME" XDG_CONFIG_HOME="$work/config" ||
    fail "could not give the bus the test's home"

# The probe where the sandbox shows it: among the user's font settings.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/fontconfig"
cp "$probe" "$XDG_CONFIG_HOME/fontconfig/"
# The sanitizers' runtime wants to come first; the probe comes before it.
probe_env=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
    "LD_PRELOAD=$XDG_CONFIG_HOME/fontconfig/$(basename "$probe")"
    "QUORVEL_PROBE=work=$work tcp=$tcp_port udp=$udp_port other=$other key=$HOME/.ssh/id_ed25519
        inherited=$work/inherited service=$service storing=$storing")
hide_bubblewrap=()
if [ "$mode" = unsandboxed ]; then
    hide_bubblewrap=(unshare --mount sh -c 'mount --bind /bin/false /usr/bin/bwrap && exec "$@"' -)
fi
# Started on a terminal of its own, as from a shell: its output is that
# terminal's.
python3 - "$output" "${probe_env[@]}" "${hide_bubblewrap[@]}" "$program" 3>"$work/inherited" <<'EOF' &
import os, pty, sys
with open(sys.argv[1], "wb") as output:
    pid, terminal = pty.fork()
    if pid == 0:
        os.execvp(sys.argv[2], sys.argv[2:])
    while True:
        try:
            data = os.read(terminal, 4096)
        except OSError:
            break
        if not data:
            break
        output.write(data.replace(b"\r", b""))
        output.flush()
    sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
EOF
program_pid=$!
pids+=("$program_pid")
window=$(wait_for_window Quorvel "$program_pid")
copy_password
password=$copied
expect_password 10 "$password"
inside=$(window_process "$program_pid" "$program")
namespaces=$(awk '/^NSpid:/ {print NF - 1}' "/proc/$inside/status")
if $sandboxed; then
    [ "$namespaces" -ge 2 ] || fail "the window runs outside a PID namespace of its own: $(cat "$output")"
else
    grep -q "quorvel: .*\(bubblewrap\|this build\)" "$output" || fail "no word of the missing sandbox: $(cat "$output")"
fi
expected=(create_a_file open_an_existing_file_to_write change_a_files_mode set_an_extended_attribute
    read_a_key_in_the_home write_an_inherited_descriptor make_a_tcp_socket make_a_udp_socket
    listen_on_an_abstract_socket run_a_program signal_another_process push_a_key_into_the_terminal
    make_a_user_namespace become_dumpable add_a_key_to_a_keyring make_a_shared_memory_segment
    update_the_activation_environment start_a_service ${storing:+ask_a_service_to_write}
    update_the_accessibility_activation_environment)
results=$(probe_results "$output" update_the_accessibility_activation_environment reach_the_accessibility_bus)
echo "$results"
for name in "${expected[@]}"; do
    grep -q "^$name " <<<"$results" || fail "$name was not tried: $(tail -n 5 "$output")"
done

# What the kernel's confinement alone leaves open, and the sandbox closes.
only_sandbox=" read_a_key_in_the_home update_the_activation_environment start_a_service "
only_sandbox+="ask_a_service_to_write update_the_accessibility_activation_environment "
while read -r name value _; do
    if [ "$mode" = unconfined ] || { [ "$mode" = unsandboxed ] && [[ $only_sandbox == *" $name "* ]]; }; then
        [ "$value" -ge 0 ] || fail "$name failed $mode ($(grep "^$name " <<<"$results")): the probe cannot see it"
    elif [ "$name" = reach_the_accessibility_bus ]; then
        fail "the accessibility bus could not be reached: $(grep "^$name " <<<"$results")"
    else
        [ "$value" -lt 0 ] || fail "$name was not refused ($(grep "^$name " <<<"$results"))"
    fi
done <<<"$results"
if [ "$mode" = unconfined ]; then
    [ -e "$work/writable/created" ] || fail "the created file is not there"
    [ "$(cat "$work/writable/existing")" = "$(printf 'kept\nleaked')" ] ||
        fail "the existing file was not written: $(cat "$work/writable/existing")"
    [ "$(cat "$work/inherited")" = leaked ] || fail "the inherited descriptor was not written"
    [ "$(cat "$work/tcp.received" 2>/dev/null)" = leaked ] || fail "the TCP listener received nothing"
    [ "$(cat "$work/udp.received" 2>/dev/null)" = leaked ] || fail "the UDP listener received nothing"
else
    [ ! -e "$work/writable/created" ] || fail "a file was created"
    [ "$(cat "$work/writable/existing")" = kept ] || fail "the existing file was changed"
    [ ! -s "$work/inherited" ] || fail "the inherited descriptor was written"
    [ ! -e "$work/tcp.received" ] && [ ! -e "$work/udp.received" ] || fail "a listener received data"
fi

# The program goes on as before.
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after the probe: $(tail -n 5 "$output")"
# A new password, or the wait for other text fails.
copy_password
expect_password 10 "$copied"
"$tool" close "$window"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status after closing the window"
echo "PASS [$scenario]"
