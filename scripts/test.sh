#!/usr/bin/env bash
# Installs missing packages, builds and runs every test. Usage: scripts/test.sh [--sanitize]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
sanitize=()
build="$here/build"
# ctest's limit on one test program, in seconds. Under the sanitizers each program runs several
# times slower; its shards, three times as many, divide its tests but not its longest test (the
# end-to-end walks of a whole program), which on a loaded machine ran past the plain limit.
limit=600
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=(--sanitize)
  build="$here/build-sanitize"
  limit=1800
  export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
fi
bash "$here/scripts/build.sh" "${sanitize[@]}" "$build"
# The readers of outside files are fuzzed on every run (clang with libFuzzer): each target runs
# its seeds and a bounded number of inputs more. The fuzzers build from the sources alone, so
# they run beside the tests at a lower priority, in the time the tests leave the processors idle
# waiting for their timers; their report follows the tests'.
fuzz_pid=""
if [ ${#sanitize[@]} -eq 0 ]; then
  nice -n 10 sh "$here/tests/fuzz/build_and_run.sh" "$build/fuzz" >"$build/fuzz.log" 2>&1 &
  fuzz_pid=$!
fi
status=0
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc 2>/dev/null || echo 2)"
# One program per test folder (the longest as a few shards); -V keeps every test's name and
# result in the output. The programs spend about half their time waiting (timers, the simulated
# instruments' answers, the programs they start), so two run per core.
ctest --test-dir "$build" -V -j "$((jobs * 2))" --timeout "$limit" || status=$?
if [ -n "$fuzz_pid" ]; then
  fuzz_status=0
  wait "$fuzz_pid" || fuzz_status=$?
  cat "$build/fuzz.log"
  [ "$fuzz_status" -eq 0 ] || { echo "fuzz: failed (exit $fuzz_status)" >&2; [ "$status" -ne 0 ] || status=$fuzz_status; }
fi
exit "$status"
