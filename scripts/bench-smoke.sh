#!/usr/bin/env bash
# Builds the benchmarks and the bit-comparison harness in their own build
# directory and runs one very short pass of each, so both keep building and
# running. No figure is checked here: the figures come from bench/report.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

need=()
for pkg in libeigen3-dev libbenchmark-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ "${#need[@]}" -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# The bench preset's folder and targets (build-bench/), as bench/report uses.
dir=build-bench
cmake --preset bench -DKESTROVANE_WERROR=ON >/dev/null
cmake --build --preset bench

# Everything but the 10 000 000- and 2^27-point runs (the latter need some
# 6 GB), each for a moment.
"$dir/bench/kestrovane-bench" --benchmark_min_time=0.01 --benchmark_filter='-/(10000000|134217728)'
"$dir/bench/kestrovane-math-bench" --benchmark_min_time=0.01

# The harness against a copy of the same build, a file of its own so the
# loader maps it as a second module: it must load both, run every entry and
# find nothing.
lib="$(readlink -f "$dir/src/libkestrovane.so")"
copy_dir="$(mktemp -d)"
trap 'rm -rf "$copy_dir"' EXIT
cp "$lib" "$copy_dir/libkestrovane-copy.so"
"$dir/bench/kestrovane-bitcompare" "$lib" "$copy_dir/libkestrovane-copy.so" 2000
