#!/usr/bin/env bash
# Streamed conversion: wall time and peak memory (maximum resident set) of
# lorvane-cli writing colour LZW EPS.
# - A 3000 x 2000 photograph as JPEG and as PNG, pair by pair beside
#   ImageMagick's eps2: (LZW) on the same file; medians of RUNS runs.
# - A 30000 x 20000 (600 megapixel) picture as PNG and as LZW TIFF with
#   predictor (strips of 16 rows), made row by row by bench/make_large.py
#   (and tiffcp, which maps its input rather than reading it into memory), so
#   making them needs disk: about 1.3 GB each, and 1.8 GB more while the TIFF
#   is made. One run each, --max-pixels raised.
# The PNG and JPEG rows run top down and pass through a temporary file in
# TMPDIR (1.8 GB for the large PNG) on their way to the writer, which takes
# the bottom row first.
# Usage: bench/bench_large.sh [BUILD_DIR] [RUNS]   (default: build-release, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
runs=${2:-3}
source bench/prepare.sh imagemagick time bc libtiff-tools python3

work=${LORVANE_BENCH_DIR:-/tmp/lorvane-bench-large}
mkdir -p "$work"
if [ ! -f "$work/photo.png" ]; then
  echo "making the photograph..."
  $IM -size 3000x2000 plasma:fractal -blur 0x1 -attenuate 0.3 +noise Gaussian -quality 90 "$work/photo.jpg"
  $IM "$work/photo.jpg" "$work/photo.png"
fi
if [ ! -f "$work/scan.png" ]; then
  echo "making the 600 MP PNG..."
  python3 bench/make_large.py png 30000 20000 "$work/scan.png.part"
  mv "$work/scan.png.part" "$work/scan.png"
fi
if [ ! -f "$work/scan.tif" ]; then
  echo "making the 600 MP TIFF..."
  python3 bench/make_large.py tiff 30000 20000 "$work/scan-raw.tif"
  tiffcp -c lzw:2 -r 16 "$work/scan-raw.tif" "$work/scan.tif.part"
  rm -f "$work/scan-raw.tif"
  mv "$work/scan.tif.part" "$work/scan.tif"
fi

# Small outputs go to memory where there is a tmpfs (a VM's write-back
# throttling would otherwise be measured); the large ones, gigabytes, to disk.
out=${LORVANE_BENCH_OUT:-/dev/shm/lorvane-bench-large-out}
[ -d /dev/shm ] || out=$work/out
bigout=$work/out-large
rm -rf "$out" "$bigout"
mkdir -p "$out" "$bigout"

# "seconds KiB" of one run.
measure() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -n 1; }
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
mib() { echo "scale=1; $1 / 1024" | bc; }

printf '%-24s %-12s %8s %9s\n' picture tool seconds "peak MiB"
for pic in photo.jpg photo.png; do
  ours_t=() ours_m=() im_t=() im_m=()
  for _ in $(seq "$runs"); do
    rm -f "$out"/*
    read -r t m < <(measure "$cli" --color --quiet --jobs 1 "$work/$pic" "$out")
    ours_t+=("$t") ours_m+=("$m")
    read -r t m < <(measure $IM "$work/$pic" -compress lzw "eps2:$out/im.eps")
    im_t+=("$t") im_m+=("$m")
  done
  ot=$(median "${ours_t[@]}") om=$(median "${ours_m[@]}") it=$(median "${im_t[@]}") imm=$(median "${im_m[@]}")
  printf '%-24s %-12s %8.2f %9s   %.3f x ImageMagick'"'"'s time\n' "$pic 3000x2000" lorvane "$ot" "$(mib "$om")" \
    "$(echo "$ot / $it" | bc -l)"
  printf '%-24s %-12s %8.2f %9s\n' "" ImageMagick "$it" "$(mib "$imm")"
done
rm -rf "$out"

for pic in scan.png scan.tif; do
  rm -f "$bigout"/*
  read -r t m < <(measure "$cli" --color --quiet --jobs 1 --max-pixels 600000000 "$work/$pic" "$bigout")
  eps=$(stat -c %s "$bigout/${pic%.*}.eps")
  printf '%-24s %-12s %8.2f %9s   %s MB of EPS from %s MB\n' "$pic 30000x20000" lorvane "$t" "$(mib "$m")" \
    "$((eps / 1000000))" "$(($(stat -c %s "$work/$pic") / 1000000))"
done
rm -rf "$bigout"
echo "aims: the 6 MP JPEG at 0.15 x ImageMagick's time or less, peak under 16 MiB; 600 MP under 64 MiB"
