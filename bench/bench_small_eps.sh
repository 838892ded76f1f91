#!/usr/bin/env bash
# Size and time of every EPS road on photographs and line art, beside
# ImageMagick's eps2: (LZW) and eps3: (Flate): lorvane-cli colour LZW (the
# default), --compression flate, --keep-jpeg (JPEG only) and uncompressed.
# Prints, per picture and road, the median wall time of RUNS runs and the
# output size, and the ratios the small-file roads aim at.
# Usage: bench/bench_small_eps.sh [BUILD_DIR] [RUNS]   (default: build-release, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
runs=${2:-3}
source bench/prepare.sh imagemagick time bc

work=${LORVANE_BENCH_DIR:-/tmp/lorvane-bench-small}
mkdir -p "$work"
if [ ! -f "$work/lineart.png" ]; then
  echo "making the pictures..."
  # Photographs: fractal landscapes with sensor-like noise, as a camera's
  # JPEG at quality 90 (3000 x 2000) and one smaller at quality 85.
  $IM -size 3000x2000 plasma:fractal -blur 0x1 -attenuate 0.3 +noise Gaussian -quality 90 "$work/photo-a.jpg"
  $IM -size 3000x2000 plasma:tomato-steelblue -blur 0x2 -attenuate 0.2 +noise Gaussian -quality 90 "$work/photo-b.jpg"
  $IM -size 1600x1200 plasma:fractal -attenuate 0.4 +noise Gaussian -quality 85 "$work/photo-c.jpg"
  # Line art: a drawing of lines, boxes and text on white, as PNG.
  $IM -size 2000x1500 xc:white -stroke black -strokewidth 3 -fill none \
    -draw "rectangle 100,100 1900,1400" -draw "line 100,100 1900,1400" -draw "line 1900,100 100,1400" \
    -draw "circle 1000,750 1000,300" -stroke blue -draw "rectangle 300,300 700,600" \
    -stroke none -fill black -pointsize 72 -draw "text 250,1300 'Figure 3: the plan'" "$work/lineart.png"
fi

out=${LORVANE_BENCH_OUT:-/dev/shm/lorvane-bench-small-out}
[ -d /dev/shm ] || out=$work/out
rm -rf "$out"; mkdir -p "$out"

# Median wall seconds of $runs runs of a command.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local s e
    s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
    times+=("$(echo "$e - $s" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

printf '%-14s %-14s %9s %12s %8s\n' picture road seconds bytes "x source"
for pic in "$work"/photo-a.jpg "$work"/photo-b.jpg "$work"/photo-c.jpg "$work"/lineart.png; do
  name=$(basename "$pic"); stem=${name%.*}; src=$(stat -c %s "$pic")
  declare -A size=() time=()
  run() {  # road command...
    local road=$1; shift
    rm -f "$out/$stem.eps"
    time[$road]=$(median "$@")
    size[$road]=$(stat -c %s "$out/$stem.eps")
    printf '%-14s %-14s %9.3f %12d %8.3f\n' "$stem" "$road" "${time[$road]}" "${size[$road]}" "$(echo "${size[$road]} / $src" | bc -l)"
  }
  run lzw "$cli" -q --color -j1 "$pic" "$out"
  run flate "$cli" -q --color -j1 --compression flate "$pic" "$out"
  run none "$cli" -q --color -j1 --no-compress "$pic" "$out"
  [ "${pic##*.}" = jpg ] && run keep-jpeg "$cli" -q --color -j1 --keep-jpeg "$pic" "$out"
  run im-eps2-lzw "$IM" "$pic" -compress lzw "eps2:$out/$stem.eps"
  run im-eps3-flate "$IM" "$pic" -compress zip "eps3:$out/$stem.eps"
  printf '%-14s flate/lzw size %.3f, time %.2f' "$stem" "$(echo "${size[flate]} / ${size[lzw]}" | bc -l)" \
    "$(echo "${time[flate]} / ${time[lzw]}" | bc -l)"
  if [ -n "${size[keep-jpeg]:-}" ]; then
    printf '; kept JPEG / JPEG file %.3f, LZW time / kept time %.1f' "$(echo "${size[keep-jpeg]} / $src" | bc -l)" \
      "$(echo "${time[lzw]} / ${time[keep-jpeg]}" | bc -l)"
  fi
  printf '\n'
  unset size time
done

# A document's worth of photographs in one run, where start-up no longer
# counts: 20 JPEGs, LZW against kept data, one job.
mkdir -p "$work/batch"
for i in $(seq 0 19); do [ -f "$work/batch/p$i.jpg" ] || cp "$work/photo-a.jpg" "$work/batch/p$i.jpg"; done
lzw=$(median "$cli" -q --color -j1 "$work/batch" "$out/b1")
keep=$(median "$cli" -q --color -j1 --keep-jpeg "$work/batch" "$out/b2")
printf '20 photographs: LZW %.2fs, kept JPEG %.2fs: %.1fx faster\n' "$lzw" "$keep" "$(echo "$lzw / $keep" | bc -l)"
rm -rf "$out"
