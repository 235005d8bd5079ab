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
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

dir=build-bench-smoke
cmake -S . -B "$dir" -DKESTROVANE_WERROR=ON -DKESTROVANE_BUILD_BENCH=ON \
  -DKESTROVANE_BUILD_TESTS=OFF -DKESTROVANE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target kestrovane-bench kestrovane-bitcompare

# Everything but the 10 000 000-point runs, each for a moment.
"$dir/bench/kestrovane-bench" --benchmark_min_time=0.01 --benchmark_filter='-/10000000'

# The harness against the same build: it must load both, run every entry and
# find nothing.
lib="$(ls "$dir"/src/libkestrovane.so.*.*.* | head -n 1)"
"$dir/bench/kestrovane-bitcompare" "$lib" "$lib" 2000
