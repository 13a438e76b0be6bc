#!/usr/bin/env bash
# The package's removal, run by autopkgtest as root in the emulated system
# (scripts/autopkgtest): a purge leaves none of its files.
set -euo pipefail
scenario=package.purge
source "$(dirname "$0")/../support/shell.sh"
mapfile -t files < <(dpkg-query -L quorvel)
apt-get purge -y -q quorvel >/dev/null
left=()
for file in "${files[@]}"; do
    if [ -f "$file" ] || [ -L "$file" ]; then left+=("$file"); fi
done
[ ${#left[@]} -eq 0 ] || fail "the purge left: ${left[*]}"
! dpkg-query -W quorvel >/dev/null 2>&1 || fail "dpkg still knows quorvel after the purge"
echo "PASS [$scenario]"
