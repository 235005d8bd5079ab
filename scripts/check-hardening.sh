#!/usr/bin/env bash
# The longer hardening checks, run by CI after the normal tests and runnable
# by hand from any directory:
#
#   1. sanitizers   the whole project built with clang, AddressSanitizer and
#                   UndefinedBehaviorSanitizer (no recovery), in each math
#                   mode (KV_MATH), every test run except the "hosts" ones
#                   (uninstrumented interpreters and compilers loading an
#                   instrumented library is a test of the sanitizer, not of
#                   the library; the normal build runs them); in portable
#                   mode that includes every entry called over a corpus that
#                   reaches every table row and reduction (kv_fenv_sweep)
#                   and the math tests (angles up to 2^1023), in each of the
#                   sixteen floating-point environments: four rounding
#                   modes, flush-to-zero and denormals-are-zero off and on;
#   2. threads      the thread test under ThreadSanitizer;
#   3. fuzzing      every libFuzzer target for KV_FUZZ_SECONDS seconds
#                   (default 30) from its committed seeds in fuzz/corpus/,
#                   in each math mode (KV_MATH), each input in the
#                   floating-point environment its last byte picks;
#   4. objects and  the library and the corpus runner built with gcc and
#      matrix       clang at -O0, -O2 and -O3 -march=native, in each math
#                   mode (KV_MATH="system portable" by default); each library's
#                   object checked (writable data, constructors, imports,
#                   exports), the allocation host and thread test run on one
#                   of them, and every build's results and diagnostic lines
#                   compared byte for byte (a computed NaN counts as any
#                   NaN: see tests/hardening/repro_run.cpp) and held
#                   against the committed golden corpus.
#
# Build trees: build-hard-* at the top of the repository, logs in
# build-hard-logs/, fuzzing inputs and any crash artifacts in
# build-hard-fuzz-MODE/work/. Parallelism follows
# nproc (KV_JOBS overrides). Needs only what a fresh machine has: cmake,
# g++, clang with libclang-rt-dev, GoogleTest, binutils.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${KV_JOBS:-$(nproc)}
fuzz_seconds=${KV_FUZZ_SECONDS:-30}
tsan_iterations=${KV_TSAN_ITERATIONS:-100}
threads=8
start=$(date +%s)
summary=()

step() {
  echo
  echo "== $*"
}
elapsed() { echo $(($(date +%s) - $1)); }
note() { summary+=("$*"); }

for tool in cmake clang clang++ gcc g++ readelf nm; do
  command -v "$tool" >/dev/null || { echo "check-hardening: $tool not found" >&2; exit 1; }
done
if [ ! -e "$(clang++ -print-file-name=libclang_rt.asan-x86_64.a)" ]; then
  echo "check-hardening: clang's sanitizer runtimes are missing (Debian: libclang-rt-dev)" >&2
  exit 1
fi

logs=build-hard-logs
mkdir -p "$logs"

configure() {  # configure DIR CC CXX FLAGS [cmake args...]
  local dir=$1 cc=$2 cxx=$3 flags=$4
  shift 4
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" "$@" \
    >"$logs/$dir.configure.log" 2>&1 || { cat "$logs/$dir.configure.log"; return 1; }
}

# --- 1. Sanitizers ------------------------------------------------------------
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for math in ${KV_MATH:-system portable}; do
  step "sanitizers ($math math): clang -fsanitize=address,undefined, all tests but hosts"
  t0=$(date +%s)
  dir=build-hard-asan-$math
  # A small streaming threshold sends every run of two points or more
  # through xxxtrcable's streamed path, so the tests reach it under the
  # sanitizers.
  configure "$dir" clang clang++ "$san" -DKESTROVANE_BUILD_EXAMPLES=ON -DKESTROVANE_MATH="$math" \
    -DKESTROVANE_STREAM_MIN_BYTES=48 -DCMAKE_PROJECT_INCLUDE="$root/tests/hardening/sanitized-link.cmake"
  cmake --build "$dir" -j "$jobs" >"$logs/$dir.build.log" 2>&1 ||
    { tail -n 60 "$logs/$dir.build.log"; exit 1; }
  if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE hosts \
    >"$logs/$dir.ctest.log" 2>&1; then
    cat "$logs/$dir.ctest.log"
    exit 1
  fi
  tail -n 4 "$logs/$dir.ctest.log"
  san_result=$(grep -E 'tests passed' "$logs/$dir.ctest.log")
  note "sanitizers (ASan+UBSan, $math math): $san_result [$(elapsed "$t0") s]"
done

# --- 2. ThreadSanitizer --------------------------------------------------------
step "threads: $threads threads x $tsan_iterations iterations under ThreadSanitizer"
t0=$(date +%s)
tsan="-fsanitize=thread -g -O1"
configure build-hard-tsan clang clang++ "$tsan" -DKESTROVANE_BUILD_EXAMPLES=OFF -DKESTROVANE_STREAM_MIN_BYTES=48 \
  -DCMAKE_PROJECT_INCLUDE="$root/tests/hardening/sanitized-link.cmake" -DKESTROVANE_SANITIZER_LINK=static
cmake --build build-hard-tsan -j "$jobs" --target kv_threads_test >"$logs/build-hard-tsan.build.log" 2>&1 ||
  { tail -n 60 "$logs/build-hard-tsan.build.log"; exit 1; }
if ! TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  build-hard-tsan/tests/hardening/kv_threads_test "$threads" "$tsan_iterations" \
  >"$logs/build-hard-tsan.run.log" 2>&1 || grep -q 'ThreadSanitizer' "$logs/build-hard-tsan.run.log"; then
  cat "$logs/build-hard-tsan.run.log"
  exit 1
fi
tsan_line=$(tail -n 1 "$logs/build-hard-tsan.run.log")
echo "  $tsan_line"
note "threads under TSan: $tsan_line [$(elapsed "$t0") s]"

# --- 3. Fuzzing ------------------------------------------------------------------
# Once per math mode: the portable build brings tables of its own, and the
# fuzz targets pick each input's floating-point environment.
for math in ${KV_MATH:-system portable}; do
step "fuzzing ($math math): every target for $fuzz_seconds s, $jobs at a time"
t0=$(date +%s)
fuzz=build-hard-fuzz-$math
configure "$fuzz" clang clang++ "-g -O1" -DKESTROVANE_MATH="$math" \
  -DKESTROVANE_BUILD_FUZZ=ON -DKESTROVANE_BUILD_TESTS=OFF -DKESTROVANE_BUILD_EXAMPLES=OFF
cmake --build "$fuzz" -j "$jobs" >"$logs/$fuzz.build.log" 2>&1 ||
  { tail -n 60 "$logs/$fuzz.build.log"; exit 1; }
# Every target built must have its seeds.
targets=()
for exe in "$fuzz"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  t=$(basename "$exe")
  [ -d "fuzz/corpus/$t" ] || { echo "FAIL: no seed corpus fuzz/corpus/$t" >&2; exit 1; }
  targets+=("$t")
done
(( ${#targets[@]} > 0 )) || { echo "FAIL: no fuzz targets built" >&2; exit 1; }
work=$fuzz/work
rm -rf "$work"
mkdir -p "$work/artifacts"
run_target() {
  local t=$1
  mkdir -p "$work/$t"
  # New inputs go to the first directory; the committed seeds stay as they are.
  ASAN_OPTIONS=detect_leaks=1 "$fuzz"/fuzz/"$t" -max_total_time="$fuzz_seconds" \
    -timeout=10 -use_value_profile=1 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$t-" "$work/$t" "fuzz/corpus/$t" >"$work/$t.log" 2>&1
}
pids=()
names=()
fuzz_fail=0
for t in "${targets[@]}"; do
  run_target "$t" &
  pids+=($!)
  names+=("$t")
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}" || { echo "FAIL: ${names[0]}"; tail -n 40 "$work/${names[0]}.log"; fuzz_fail=1; }
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { echo "FAIL: ${names[$i]}"; tail -n 40 "$work/${names[$i]}.log"; fuzz_fail=1; }
done
fuzz_report=""
for t in "${targets[@]}"; do
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
  printf '  %-14s %10s executions, %s corpus inputs\n' "$t" "${execs:-?}" "$(find "$work/$t" -type f | wc -l)"
  fuzz_report+="$t ${execs:-?}; "
done
(( fuzz_fail == 0 ))
note "fuzzing ($math math), $fuzz_seconds s per target: ${fuzz_report}[$(elapsed "$t0") s]"
done

# --- 4. Object checks and the reproducibility matrix -------------------------------
# Once per math mode (KV_MATH, default both): each mode's builds must agree
# with each other bit for bit; the two modes differ only where the platform
# libm does not round correctly.
for math in ${KV_MATH:-system portable}; do
step "matrix ($math math): gcc and clang at -O0, -O2, -O3 -march=native"
t0=$(date +%s)
matrix=build-hard-matrix-$math
mkdir -p "$matrix"
builds=(gcc-O0 gcc-O2 gcc-O3native clang-O0 clang-O2 clang-O3native)
for b in "${builds[@]}"; do
  case $b in
    gcc-*) cc=gcc cxx=g++ ;;
    clang-*) cc=clang cxx=clang++ ;;
  esac
  case $b in
    *-O0) flags="-O0" ;;
    *-O2) flags="-O2" ;;
    *-O3native) flags="-O3 -march=native" ;;
  esac
  dir=build-hard-$b-$math
  configure "$dir" "$cc" "$cxx" "$flags" -DKESTROVANE_BUILD_EXAMPLES=OFF -DKESTROVANE_MATH="$math"
  extra=()
  [ "$b" = gcc-O2 ] && extra=(kv_threads_test kv_alloc_test)
  cmake --build "$dir" -j "$jobs" --target kestrovane kv_repro_gen kv_repro_run kv_golden_check "${extra[@]}" \
    >"$logs/$dir.build.log" 2>&1 || { tail -n 60 "$logs/$dir.build.log"; exit 1; }
  bash tests/hardening/check-object.sh "$dir/src/libkestrovane.so" src/boundary/exports.txt "$math"
  if [ ! -f "$matrix/corpus.txt" ]; then
    "$dir/tests/hardening/kv_repro_gen" "$matrix/corpus.txt"
  fi
  "$dir/tests/hardening/kv_repro_run" "$matrix/corpus.txt" >"$matrix/$b.out"
  # Against history too: the committed golden corpus.
  "$dir/tests/hardening/kv_golden_check" tests/hardening/golden-corpus.txt "$matrix/$b.golden.stdout"
  if [ "$b" = gcc-O2 ]; then
    "$dir/tests/hardening/kv_alloc_test"
    "$dir/tests/hardening/kv_threads_test" "$threads" 100
  fi
done
ref=$matrix/${builds[0]}.out
mismatch=0
for b in "${builds[@]:1}"; do
  if ! cmp -s "$ref" "$matrix/$b.out"; then
    echo "FAIL: $b ($math math) differs from ${builds[0]}:"
    diff "$ref" "$matrix/$b.out" | head -n 20
    mismatch=1
  fi
done
(( mismatch == 0 ))
calls=$(wc -l <"$matrix/corpus.txt")
lines=$(grep -c '^ \*\*\*' "$ref" || true)
note "matrix ($math math): ${#builds[@]} builds identical over $calls calls + 3 long runs, $lines diagnostic lines, $(grep -c '^#' "$ref") result records; object check passed on each [$(elapsed "$t0") s]"
done

step "summary ($(elapsed "$start") s in all, $jobs jobs)"
printf '  %s\n' "${summary[@]}"
