#!/usr/bin/env bash
# Builds Lorvane and runs every test: the normal build, the same tests under
# AddressSanitizer and UBSan, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${LORVANE_FUZZ_SECONDS:-20}

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

echo "== sanitizers (ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLORVANE_SANITIZE=ON -DLORVANE_WERROR=ON \
  -DLORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs" --output-on-failure

echo "== fuzz (${fuzz_seconds}s per target)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_WERROR=ON \
  -DLORVANE_FUZZ=ON -DLORVANE_BUILD_TESTS=OFF -DLORVANE_BUILD_BENCH=OFF -DLORVANE_BUILD_GUI=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
declare -A seeds_of=([fuzz_targa]=tga [fuzz_pcx]=pcx [fuzz_tiff]="tiff tiff-breadth" [fuzz_bmp]=e2e)
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  dirs=("fuzz/corpus/${name#fuzz_}")
  for d in ${seeds_of[$name]:-}; do dirs+=("tests/data/$d"); done
  for seeds in "${dirs[@]}"; do
    [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  done
  log=$(mktemp)
  if ! "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=1024 -timeout=10 \
      -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz target $name failed"
    exit 1
  fi
  echo "$name: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') executions, no findings"
  rm -rf "$corpus" "$log"
done
echo "== all tests passed"
