#!/usr/bin/env bash
# Configures and builds Kestrova. Usage: scripts/build.sh [--sanitize] [build-dir] [target...]
# Without targets everything is built (the program, the tools, the tests, the benchmarks).
# KESTROVA_BUILD_BENCH=OFF leaves the benchmarks out (CI does: it never runs them).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then sanitize=ON; shift; fi
default_dir="$here/build"
[ "$sanitize" = ON ] && default_dir="$here/build-sanitize"
build="${1:-$default_dir}"
[ $# -gt 0 ] && shift
targets=()
for t in "$@"; do targets+=(--target "$t"); done
jobs="$(nproc 2>/dev/null || echo 2)"
# Passed on every run: a build folder CI configured without benchmarks builds them again here.
cmake -S "$here" -B "$build" -G Ninja -DKESTROVA_SANITIZE="$sanitize" \
  -DKESTROVA_BUILD_BENCH="${KESTROVA_BUILD_BENCH:-ON}" >/dev/null
cmake --build "$build" -j "$jobs" "${targets[@]}"
