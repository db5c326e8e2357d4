#!/usr/bin/env bash
# Installs missing packages, builds and runs every test. Usage: scripts/test.sh [--sanitize]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
sanitize=()
build="$here/build"
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=(--sanitize)
  build="$here/build-sanitize"
  export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
fi
bash "$here/scripts/build.sh" "${sanitize[@]}" "$build"
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc 2>/dev/null || echo 2)"
# One program per test folder; -V keeps every test's name and result in the output. The programs
# spend about half their time waiting (timers, the simulated instruments' answers, the programs
# they start), so two run per core.
ctest --test-dir "$build" -V -j "$((jobs * 2))" --timeout 600
# The readers of outside files are fuzzed on every run (clang with libFuzzer): each target runs
# its seeds and a bounded number of inputs more.
if [ ${#sanitize[@]} -eq 0 ]; then
  sh "$here/tests/fuzz/build_and_run.sh" "$build/fuzz"
fi
