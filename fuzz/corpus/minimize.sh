#!/usr/bin/env bash
# Shrinks the corpus of one fuzz target, in place, to a small set with the
# coverage of the whole: the seeds made by hand (files not named by their
# SHA-1) stay, and of the fuzzer's finds libFuzzer's set-cover merge keeps
# only those that add edges or hit counts to them. Prints the coverage
# before and after; they must be equal.
#
#   fuzz/corpus/minimize.sh eps_writer
#
# Builds the libFuzzer targets with clang in build-fuzz/ when they are missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:?usage: $0 TARGET (a folder of fuzz/corpus, e.g. eps_writer)}
corpus=fuzz/corpus/$target
fuzzer=build-fuzz/fuzz/fuzz_$target
if [ ! -x "$fuzzer" ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLORVANE_FUZZ=ON -DLORVANE_BUILD_TESTS=OFF \
    -DLORVANE_BUILD_BENCH=OFF -DLORVANE_BUILD_GUI=OFF
  cmake --build build-fuzz -j2 --target "fuzz_$target"
fi

coverage() { "$fuzzer" -runs=0 "$1" 2>&1 | grep INITED | grep -o 'cov: [0-9]* ft: [0-9]*'; }

kept=$(mktemp -d)
trap 'rm -rf "$kept"' EXIT
find "$corpus" -maxdepth 1 -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' -exec cp {} "$kept" \;
"$fuzzer" -set_cover_merge=1 "$kept" "$corpus" 2>&1 | grep 'MERGE-OUTER: [0-9]* new'

echo "before: $(ls "$corpus" | wc -l) files, $(coverage "$corpus")"
find "$corpus" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -delete
cp -n "$kept"/* "$corpus"/
echo "after:  $(ls "$corpus" | wc -l) files, $(coverage "$corpus")"
