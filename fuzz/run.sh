#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build dir build-fuzz), cuts the seed corpora from the
# shared documents and runs every target for SECONDS, all targets at once.
#   fuzz/run.sh SECONDS [TARGET...]      (TARGET: package parts requirements profile check check_profile
#                                         refs ref_writeback fix)
# Each target keeps its growing corpus in build-fuzz/corpus/<target> (the seeds stay read-only
# in build-fuzz/seeds), its crash, leak, timeout and out-of-memory inputs in
# build-fuzz/artifacts, its log in build-fuzz/logs/<target>.log and, with more than one
# worker, the workers' logs in build-fuzz/logs/<target>/. Exits non-zero when any target
# reports anything.
# FUZZ_BUILD_DIR overrides the build dir (the test command passes its sanitizer tree, configured
# with -DQORV_FUZZ=ON), FUZZ_WORKERS the processes per target (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(package parts requirements profile check check_profile refs ref_writeback fix)
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
WORKERS=${FUZZ_WORKERS:-1}

# A tree configured for fuzzing already (the test command's sanitizer tree holds the targets
# too) is built as it is configured; any other is configured for fuzzing alone.
if ! grep -qs '^QORV_FUZZ:BOOL=ON$' "$BUILD/CMakeCache.txt"; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DQORV_FUZZ=ON -DQORV_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target fuzz_all -j"$(nproc)"
cmake --build "$BUILD" --target fuzz_seeds

seeds_of() {
  case "$1" in
    package) echo package ;;
    requirements) echo requirements ;;
    check_profile | fix) echo check_profile ;;
    refs) echo refs ;;
    ref_writeback) echo refdoc ;;
    *) echo parts ;;
  esac
}
dict_of() {
  case "$1" in
    requirements) echo fuzz/dicts/requirements.dict ;;
    check_profile) echo fuzz/dicts/json.dict ;;
    refs) echo fuzz/dicts/refs.dict ;;
    *) echo fuzz/dicts/xml.dict ;;
  esac
}

mkdir -p "$BUILD/artifacts" "$BUILD/logs"
# Targets run from folders of their own (with -jobs libFuzzer writes each worker's log as
# fuzz-<n>.log in the current folder), so every path handed to them is absolute.
BUILD=$(cd "$BUILD" && pwd)
ROOT=$(pwd)
# Only what this run finds counts.
for t in "${TARGETS[@]}"; do rm -f "$BUILD/artifacts/$t-"*; done
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
pids=()
for t in "${TARGETS[@]}"; do
  mkdir -p "$BUILD/corpus/$t"
  rm -rf "$BUILD/logs/$t"
  mkdir -p "$BUILD/logs/$t"
  flags=(-max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1
         -artifact_prefix="$BUILD/artifacts/$t-" -dict="$ROOT/$(dict_of "$t")" -print_final_stats=1)
  if [ "$WORKERS" -gt 1 ]; then flags+=(-jobs="$WORKERS" -workers="$WORKERS"); fi
  (cd "$BUILD/logs/$t" &&
     exec "$BUILD/fuzz_$t" "${flags[@]}" "$BUILD/corpus/$t" "$BUILD/seeds/$(seeds_of "$t")") \
    >"$BUILD/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
n_ok=0
n_fail=0
for i in "${!TARGETS[@]}"; do
  t=${TARGETS[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  log="$BUILD/logs/$t.log"
  # With -jobs the workers wrote fuzz-<n>.log in the target's own folder; fold them in.
  if [ "$WORKERS" -gt 1 ]; then cat "$BUILD/logs/$t"/fuzz-*.log >>"$log" 2>/dev/null || true; fi
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  execs=$({ grep -E '^stat::number_of_executed_units:' "$log" || true; } | awk '{s+=$2} END {print s+0}')
  rate=$({ grep -E '^stat::average_exec_per_sec:' "$log" || true; } | awk '{s+=$2} END {print s+0}')
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$done_line")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$done_line")
  corp=$(sed -nE 's/.* corp: ([0-9]+\/[0-9a-zA-Z]+).*/\1/p' <<<"$done_line")
  found=$(find "$BUILD/artifacts" -maxdepth 1 -name "$t-*" | wc -l)
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ] || [ -z "$done_line" ] ||
     grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|==qorv-fuzz== FAULT' "$log"; then
    failed=1
    status=FAIL
    n_fail=$((n_fail + 1))
  else
    status=ok
    n_ok=$((n_ok + 1))
  fi
  printf 'fuzz %-14s %-4s exec/s: %s  execs: %s  cov: %s  ft: %s  corpus: %s  artifacts: %s\n' \
    "$t" "$status" "$rate" "$execs" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$found"
  echo "  final stats: ${done_line:-none}"
  if [ "$status" = FAIL ]; then
    echo "  --- $log (last lines) ---"
    tail -40 "$log" | sed 's/^/  /'
  fi
done
echo "fuzz: $n_ok passed, $n_fail failed"
exit "$failed"
