#!/usr/bin/env bash
# lorvane-cli on a G4 scan of an A4 page at 300 dpi (2480 x 3508, 1 bit),
# side by side with ImageMagick (convert in.tif -compress lzw eps2:out.eps).
# Prints the median wall time and peak memory of RUNS runs of each, the EPS
# sizes, and whether lorvane's EPS holds a 1-bit image.
# Usage: bench/bench_tiff_g4.sh [BUILD_DIR] [RUNS]   (default: build-release, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
runs=${2:-5}
source bench/prepare.sh imagemagick libtiff-tools time python3

work=$(mktemp -d)
out=${LORVANE_BENCH_OUT:-/dev/shm}/lorvane-bench-g4.$$
[ -d "${out%/*}" ] || out=$work/out
mkdir -p "$out"
trap 'rm -rf "$work" "$out"' EXIT

# A page of text as a scanner gives it: lines of words, each word a run of
# letter-sized strokes with ragged edges, specks of dust, margins, a heading.
python3 - "$work/page.pbm" <<'PY'
import random, sys
W, H = 2480, 3508
random.seed(7)
rows = [bytearray(W) for _ in range(H)]
def stroke(x0, y0, x1, y1):
    for y in range(max(y0, 0), min(y1, H)):
        a, b = x0 + random.randint(-1, 1), x1 + random.randint(-1, 1)
        rows[y][a:b] = b"\1" * (b - a)
y = 300
stroke(300, y, 2180, y + 90)  # heading
y += 220
stroke(300, y, 2180, y + 6)  # rule
y += 80
while y < H - 300:
    x = 300
    while x < 2180:
        for _ in range(random.randint(2, 9)):
            w = random.randint(14, 30)
            top = y - (18 if random.random() < 0.3 else 0) + random.randint(0, 2)
            stroke(x, top, x + w - 4, y + 38 + (12 if random.random() < 0.1 else 0))
            x += w
        x += random.randint(22, 40)
    y += 72 if random.random() > 0.08 else 144
for _ in range(20000):  # dust
    x, y = random.randrange(W - 2), random.randrange(H - 2)
    n = random.randint(1, 2)
    for dy in range(random.randint(1, 2)):
        rows[y + dy][x:x + n] = b"\1" * n
bits = bytes.maketrans(b"\0\1", b"01")
with open(sys.argv[1], "wb") as f:
    f.write(b"P4\n%d %d\n" % (W, H))
    for r in rows:
        f.write(int(bytes(r).translate(bits), 2).to_bytes(W // 8, "big"))
PY
ppm2tiff -c none "$work/page.pbm" "$work/plain.tif"
tiffcp -c g4 -r 3508 "$work/plain.tif" "$work/page.tif"

# Median of the runs: wall seconds and peak KiB.
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
measure() {
  local times=() peaks=()
  for _ in $(seq "$runs"); do
    read -r t m < <(/usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -n 1)
    times+=("$t") peaks+=("$m")
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $(printf '%s\n' "${peaks[@]}" | median)"
}
read -r t1 m1 < <(measure "$cli" --quiet "$work/page.tif" "$out/lorvane")
read -r t2 m2 < <(measure "$IM" "$work/page.tif" -compress lzw "eps2:$out/im.eps")
ours=$(stat -c %s "$out/lorvane/page.eps"); theirs=$(stat -c %s "$out/im.eps")
bits=$(grep -ao '/IBits [0-9]* def' "$out/lorvane/page.eps" | head -n 1)
printf 'G4 page 2480 x 3508 (%d bytes): lorvane %.2fs, peak %d MiB, EPS %d bytes (%s); ' \
  "$(stat -c %s "$work/page.tif")" "$t1" "$((m1 / 1024))" "$ours" "$bits"
printf 'ImageMagick %.2fs, peak %d MiB, EPS %d bytes; medians of %d runs\n' "$t2" "$((m2 / 1024))" "$theirs" "$runs"
