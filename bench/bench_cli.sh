#!/usr/bin/env bash
# lorvane-cli on a folder of large photographs, side by side with ImageMagick
# on the same files and options (colour, LZW): 20 JPEGs of 3000 x 2000 and the
# same pictures as PNG. Prints wall times, the time ratio, the output-size
# ratio, and the peak memory of one file.
# Usage: bench/bench_cli.sh [BUILD_DIR]   (default: build-release, built here)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
source bench/prepare.sh imagemagick time bc

work=${LORVANE_BENCH_DIR:-/tmp/lorvane-bench-cli}
mkdir -p "$work/jpg" "$work/png"
if [ ! -f "$work/jpg/photo19.jpg" ]; then
  echo "making the photographs..."
  $IM -size 3000x2000 plasma:fractal -blur 0x1 -attenuate 0.3 +noise Gaussian "$work/base.png"
  for i in $(seq 0 19); do
    $IM "$work/base.png" -roll +$((i * 97))+$((i * 53)) -modulate 100,$((90 + i)),100 \
      -quality 90 "$work/jpg/photo$i.jpg"
    $IM "$work/jpg/photo$i.jpg" "$work/png/photo$i.png"
  done
fi

# Outputs go to memory where there is a tmpfs: on a VM the disk's write-back
# throttling would otherwise be what is measured.
out=${LORVANE_BENCH_OUT:-/dev/shm/lorvane-bench-out}
[ -d /dev/shm ] || out=$work/out
mkdir -p "$out"

seconds() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -n 1; }
for kind in jpg png; do
  rm -rf "$out"/*
  read -r t1 m1 < <(seconds "$cli" --color --quiet --jobs 1 "$work/$kind" "$out/out1")
  read -r t2 m2 < <(seconds "$cli" --color --quiet --jobs 2 "$work/$kind" "$out/out2")
  mkdir -p "$out/outim"
  start=$(date +%s.%N)
  for f in "$work/$kind"/*."$kind"; do
    $IM "$f" -compress lzw "eps2:$out/outim/$(basename "${f%.*}").eps"
  done
  tim=$(echo "$(date +%s.%N) - $start" | bc)
  ours=$(du -sb "$out/out1" | cut -f1); theirs=$(du -sb "$out/outim" | cut -f1)
  read -r tone mone < <(seconds "$cli" --color --quiet --jobs 1 "$work/$kind/photo0.$kind" "$out/out3")
  printf '%s: lorvane --jobs 1 %.2fs (%.3fs/file), --jobs 2 %.2fs (speed-up %.2fx); ImageMagick %.2fs; ' \
    "$kind" "$t1" "$(echo "$t1/20" | bc -l)" "$t2" "$(echo "$t1/$t2" | bc -l)" "$tim"
  printf 'ImageMagick/lorvane time %.1fx; output size lorvane/ImageMagick %.3f; one file %.3fs, peak %d MiB\n' \
    "$(echo "$tim/$t1" | bc -l)" "$(echo "$ours/$theirs" | bc -l)" "$tone" "$((mone / 1024))"
done
rm -rf "$out"
