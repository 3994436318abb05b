#!/usr/bin/env bash
# Builds, checks the sources against .clang-format, and runs every test:
# unit tests, collapse verifications and end-to-end cases, then the unit
# tests again under the address and undefined-behaviour sanitizers. The
# mesh-refinement study (label "slow") runs by hand: ctest --test-dir build -L slow.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program, the tests and the benchmarks in one build.
bash scripts/build.sh all
bash scripts/check_format.sh
jobs=$(nproc 2>/dev/null || echo 2)
# The test programs start the step's threads without the program's own
# start-up, which makes waiting threads sleep: ask it of the runtime here,
# so that tests running side by side do not spin against each other.
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
ctest --test-dir build --output-on-failure -j "$jobs" -LE slow
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Release -DTERRAX_SANITIZE=ON -DTERRAX_BENCH=OFF >/dev/null
cmake --build build-sanitize
# The release run's test times, so that the longest tests start first.
mkdir -p build-sanitize/Testing/Temporary
cp build/Testing/Temporary/CTestCostData.txt build-sanitize/Testing/Temporary/ 2>/dev/null || true
# The fuzzer under the sanitizers: a fixed seed and number of inputs, at most
# six minutes (see tests/fuzz/README.md), through the in-process driver,
# which also fails a batch that leaks or grows too large, and costs a
# fraction of a process per batch. It runs beside the sanitizer build's
# tests, so a line has three seconds before it is stopped; its report
# follows theirs.
python3 tests/fuzz/fuzz.py --binary build-sanitize/terrax --driver build-sanitize/tests/fuzz_driver --seed 1 \
  --lines 3000 --saves 300 --budget 3 --minutes 6 --out build-sanitize/fuzz-failures >build-sanitize/fuzz.log 2>&1 &
fuzzer=$!
tests=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan_suppressions.txt:print_suppressions=0 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE "slow|verification" || tests=$?
fuzzed=0
wait "$fuzzer" || fuzzed=$?
cat build-sanitize/fuzz.log
[ "$tests" -eq 0 ] && [ "$fuzzed" -eq 0 ]
