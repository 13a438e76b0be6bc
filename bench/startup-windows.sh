#!/usr/bin/env bash
# Start-up time and peak working set of the Windows program beside a bare Qt
# window with one line of text built with the same toolchain and options,
# under Wine in its own Xvfb at 96 dpi, as another Windows process measures
# them (bench/startup_probe_windows.cpp); then both files' sizes.
# Usage: bench/startup-windows.sh [RUNS]   (default 21)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/roots.sh
# In the kept root of the release that builds the Windows program, with the
# Windows stage's packages, as the tests run it.
run_in_kept_root "$windows_release" windows bench/startup-windows.sh "$@"
./scripts/build-windows --tests >/dev/null
cd build/windows
# A run of 21 pairs takes about two minutes; Wine itself starts each process.
QUORVEL_WINE_TIMEOUT=3600 ./wine-run startup_probe_windows.exe "${1:-21}" quorvel.exe bare_text_window.exe
program=$(stat -c %s quorvel.exe)
bare=$(stat -c %s bare_text_window.exe)
printf '\n%-40s %16s\n' "file" "bytes"
printf '%-40s %16s\n' quorvel.exe "$program" bare_text_window.exe "$bare"
awk -v a="$program" -v b="$bare" 'BEGIN { printf "size ratio: %.3f\n", a / b }'
