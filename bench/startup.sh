#!/usr/bin/env bash
# Start-up time and peak memory of Quorvel beside a bare Qt Widgets window of
# the same size (and beside that window with one line of text), in a fresh
# Xvfb, from a release build; then the password composition micro-benchmark.
# Usage: bench/startup.sh [RUNS]   (default 31)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${build_packages[@]}" "${test_packages[@]}"
cmake --preset release >/dev/null
cmake --build --preset release --target quorvel bare_window bare_text_window startup_probe compose_bench >/dev/null
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
for baseline in bare_window bare_text_window; do
    xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96 -nolisten tcp" \
        build/release/bench/startup_probe "${1:-31}" build/release/app/quorvel "build/release/bench/$baseline"
    echo
done
build/release/bench/compose_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
