#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: once normally (LibreOffice tests included)
# and once under AddressSanitizer and UndefinedBehaviorSanitizer; the thread test also under
# ThreadSanitizer; last, a minute of fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD_DIR=build ./scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The sanitizer trees compile at the lowest priority while the first run's tests wait on
# offices, displays and children's time-outs: they take the cores those leave idle, and yield
# them to the tests. Their output is printed when they are waited for.
# The sanitizer run skips what only exercises LibreOffice or the toolkit itself (the Tcl/Tk
# libraries keep their allocations to the end by design); a sanitizer report fails it. Its tree
# builds only what that run and the fuzzing need: no benchmarks, no windows. It is built with
# clang, so that the fuzz targets link the same instrumented core (compiled once, not twice).
# The thread test's tree builds only the core, the engine and that test, after the sanitizer
# tree: it is needed last, and takes what the sanitizer run leaves idle.
asan_log=build/sanitizer-tree.log
tsan_log=build/thread-tree.log
set -m  # each build runs as a job of its own: stopped whole should the tests fail
CC=clang-14 CXX=clang++-14 BUILD_DIR=build-asan nice -n 19 ./scripts/build.sh -DCMAKE_BUILD_TYPE=Debug \
  -DQORV_SANITIZE=ON -DQORV_FUZZ=ON -DQORV_BENCH=OFF -DQORV_GUI=OFF >"$asan_log" 2>&1 &
asan=$!
(
  while kill -0 "$asan" 2>/dev/null; do sleep 5; done
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORV_TSAN=ON -DQORV_BENCH=OFF >/dev/null
  nice -n 19 cmake --build build-tsan --target qorv_thread_tests
) >"$tsan_log" 2>&1 &
tsan=$!
set +m
trap 'kill -- "-$asan" "-$tsan" 2>/dev/null || true' EXIT

# A build waited for is the run's own work, no longer filler for idle cycles: back to the
# normal priority (where the system lets a priority be raised), or other work on a busy machine
# would starve it.
wait_build() {
  local job=$1 log=$2 what=$3 rc=0
  renice -n 0 -g "$job" >/dev/null 2>&1 || true
  wait "$job" || rc=$?
  cat "$log"
  [ "$rc" -eq 0 ] || { echo "test.sh: the $what did not build" >&2; exit "$rc"; }
}

# The tests spend about a third of their time waiting (on LibreOffice, on a display, on a
# child's time-out): two jobs more than the cores keep the cores busy. The office slots still
# hold LibreOffice to two at once.
jobs=$(($(nproc) + 2))
ctest --test-dir build --output-on-failure -j"$jobs"

wait_build "$asan" "$asan_log" "sanitizer tree"
# Allocation and release sites are recorded five frames deep (the report's own stack stays
# whole): recording thirty on every allocation takes a fifth of the run.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=5 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE "libreoffice|schema|gui"
wait_build "$tsan" "$tsan_log" "thread-sanitizer tree"
trap - EXIT
# The thread test once more under ThreadSanitizer: two diagnoses and corrections at once.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/threads/tsan.supp" \
  ./build-tsan/qorv_thread_tests
# Coverage-guided fuzzing of the readers, the profiler and the checker: each target runs for
# 60 seconds (all at once) on the corpus cut from the shared documents; any crash, leak,
# hang or sanitizer report fails the run. The targets were built in the sanitizer tree.
FUZZ_BUILD_DIR=build-asan ./fuzz/run.sh 60
