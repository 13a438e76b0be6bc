#!/usr/bin/env bash
# The programs the .deb holds, unpacked as they are installed
# (usr/bin/quorvel and usr/libexec/quorvel/quorvel-window), probed from
# inside in their sandbox as the dev build is (tests/app/confinement_probe.sh).
# Usage: unpacked_probe.sh PACKAGE_DIR X11_WINDOW_TOOL PROBE ARTIFACT_DIR
set -euo pipefail
package=$(ls "$1"/quorvel_*_"$(dpkg --print-architecture)".deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$package" "$work"
bash "$(dirname "$0")/../app/confinement_probe.sh" packaged "$work/usr/bin/quorvel" "$2" "$3" "$4"
