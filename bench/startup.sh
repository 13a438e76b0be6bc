#!/usr/bin/env bash
# Start-up time and peak memory of Quorvel beside a bare Qt Widgets window of
# the same size (and beside that window with one line of text), in a fresh
# Xvfb, from a release build; beside itself with its confinement compiled
# out; the sandbox's pieces: bubblewrap alone, then the bus proxy in a D-Bus
# session; with fonts of the user's own that have no cache; the font stack's
# share (what the first line of text costs); the time from a click on
# Generate to the password drawn; then the password composition
# micro-benchmark.
# Usage: bench/startup.sh [RUNS]   (default 31)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/roots.sh
# In the kept root of this machine's release, which holds the X tools, as
# the tests run it.
run_in_kept_root "$debian_release" dev bench/startup.sh "$@"
# ./scripts/run turns the tests off; the Windows downloads are not built here.
cmake --preset release -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_WINDOWS_PACKAGES=OFF >/dev/null
cmake --build --preset release --target quorvel quorvel_unconfined bare_window bare_text_window first_caption \
    startup_probe generate_probe compose_bench >/dev/null
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
# Each measurement in an X server of its own.
in_xvfb() { xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96 -nolisten tcp" "$@"; }
for baseline in bench/bare_window bench/bare_text_window app/quorvel_unconfined; do
    # The unconfined build says at each start that it confines nothing.
    in_xvfb build/release/bench/startup_probe "${1:-31}" build/release/app/quorvel "build/release/$baseline" \
        2> >(grep -v 'confines nothing' >&2)
    echo
done
# The sandbox's pieces. Bubblewrap: the program beside itself where
# bubblewrap fails at once, each started the same way, in a mount namespace
# of its own.
wrappers=$(mktemp -d)
printf '#!/bin/sh\nexec unshare --mount sh -c "exec %s"\n' "$PWD/build/release/app/quorvel" >"$wrappers/sandboxed"
printf '#!/bin/sh\nexec unshare --mount sh -c "mount --bind /bin/false /usr/bin/bwrap && exec %s"\n' \
    "$PWD/build/release/app/quorvel" >"$wrappers/unsandboxed"
chmod +x "$wrappers"/*
echo "bubblewrap: in the sandbox beside outside it"
in_xvfb build/release/bench/startup_probe "${1:-31}" "$wrappers/sandboxed" "$wrappers/unsandboxed" \
    2> >(grep -v 'bubblewrap could not' >&2)
rm -rf "$wrappers"
echo
# The bus proxy and the accessibility bus's address: in a D-Bus session with
# its accessibility bus, as on a desktop, beside the window with one line of
# text in the same session.
echo "in a D-Bus session, beside the bare window with one line of text"
in_xvfb dbus-run-session -- sh -c 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null && exec "$@"' - \
    build/release/bench/startup_probe "${1:-31}" build/release/app/quorvel build/release/bench/bare_text_window \
    2> >(grep -v '^dbus-daemon' >&2)
echo
# Fonts of the user's own with no cache for them (missing, or stale once they
# change): confined, the program cannot write fontconfig's cache, so each
# start reads them anew. Beside the same program in a home without them.
homes=$(mktemp -d)
mkdir -p "$homes/own-fonts/.local/share/fonts" "$homes/no-own-fonts"
cp /usr/share/fonts/truetype/*/*.ttf "$homes/own-fonts/.local/share/fonts/"
for home in own-fonts no-own-fonts; do
    printf '#!/bin/sh\nHOME=%s XDG_CACHE_HOME=%s/.cache exec %s\n' "$homes/$home" "$homes/$home" \
        "$PWD/build/release/app/quorvel" >"$homes/quorvel-$home"
    chmod +x "$homes/quorvel-$home"
done
echo "$(find "$homes/own-fonts" -name '*.ttf' | wc -l) fonts of the user's own:"
in_xvfb build/release/bench/startup_probe "${1:-31}" "$homes/quorvel-own-fonts" "$homes/quorvel-no-own-fonts"
rm -rf "$homes"
echo
# What the first line of text costs, step by step: medians of 11 processes.
steps=$(in_xvfb sh -c 'for run in $(seq 11); do build/release/bench/first_caption; done')
median() { grep -F "$1" <<<"$steps" | cut -f"$2" | sort -n | sed -n 6p; }
printf '%-28s %8s %10s\n' "first line of text (median)" "ms" "peak KiB"
while IFS= read -r step; do
    printf '%-28s %8s %10s\n' "$step" "$(median "$step" 2)" "$(median "$step" 3)"
done < <(cut -f1 <<<"$steps" | awk '!seen[$0]++')
echo
# A click on Generate until the password is drawn: the first press of a
# process (it loads the password face) and later ones.
in_xvfb build/release/bench/generate_probe 21 10 build/release/app/quorvel
echo
build/release/bench/compose_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
