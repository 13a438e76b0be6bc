#!/usr/bin/env bash
# Whether Cairo-Dock's Clipper applet keeps a password copied by the real
# program: measured by hand (docs/desktops.md), not by the suite, as the
# applet writes the items it remembers only when the dock quits.
# Usage: xvfb-run -a dbus-run-session -- bash cairo_dock_clipper.sh PROGRAM
# Needs cairo-dock-core and cairo-dock-clipper-plug-in. The same steps as
# clipboard_manager.sh: an ordinary copy; Generate and Copy; Generate
# again, a password copied only once the dock has quit; another ordinary
# copy. Prints what Clipper did with the password; fails if it did not keep
# both ordinary copies, or kept the password that was not copied.
set -euo pipefail

program=$1
scenario=cairo_dock_clipper
source "$(dirname "$0")/manager_home.sh"
output=$home/program.output
source "$(dirname "$0")/../support/x11_driving.sh"

# The first start makes the dock's theme; the applet is then added to it
# and told to remember its items between sessions (in its own file).
theme=$XDG_CONFIG_HOME/cairo-dock/current_theme
settings=$theme/plug-ins/Clipper/Clipper.conf
cairo-dock -c >"$home/dock.log" 2>&1 &
dock=$!
pids+=("$dock")
wait_until 10 test -f "$settings" || fail "the dock made no theme: $(tail -n 5 "$home/dock.log")"
# The dock says nothing of when it is done: fixed times, scaled, here.
sleep "$(scaled_seconds 2)"
kill "$dock"
wait "$dock" || true
sed -i 's/^modules=\(.*\)$/modules=\1;Clipper/' "$theme/cairo-dock.conf"
sed -i 's/^remember=false$/remember=true/' "$settings"
cairo-dock -c >"$home/dock.log" 2>&1 &
dock=$!
pids+=("$dock")
sleep "$(scaled_seconds 6)"

printf 'ordinary copy' | xclip -selection clipboard
sleep "$(scaled_seconds 2)"
copied='ordinary copy'
"$program" >"$output" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=$(wait_for_window Quorvel "$program_pid")
click "${generate[@]}"
click "${copy[@]}"
next_copy
password=$copied
expect_password 10 "$password"
sleep "$(scaled_seconds 1)"
click "${generate[@]}"
printf 'after the password' | xclip -selection clipboard
sleep "$(scaled_seconds 2)"
copied='after the password'
kill "$dock"
wait "$dock" || true
remembered=$(grep '^last items=' "$settings") || fail "Clipper remembered nothing"
click "${copy[@]}"
next_copy
decoy=$copied
expect_password 10 "$decoy"

for text in 'ordinary copy' 'after the password'; do
    grep -qF -- "$text" <<<"$remembered" || fail "Clipper did not keep '$text': $remembered"
done
if grep -qF -- "$decoy" <<<"$remembered"; then fail "Clipper kept a password that was never copied"; fi
if grep -qF -- "$password" <<<"$remembered"; then kept=kept; else kept='did not keep'; fi
version=$(dpkg-query -W -f='${Version}' cairo-dock-clipper-plug-in)
echo "Clipper ${version%%[-+]*} $kept the password"
