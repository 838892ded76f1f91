#!/usr/bin/env bash
# Installs what is missing, builds lorvane-cli and converts the bundled sample
# images (examples/) into colour, LZW-compressed EPS files in out/eps/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLORVANE_BUILD_TESTS=OFF -DLORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-release --target lorvane-cli -j "$(nproc)"
build-release/cli/lorvane-cli --color examples out/eps
echo "The EPS files are in $(pwd)/out/eps"
