#!/usr/bin/env bash
# Time and peak memory of lorvane-cli on damaged and lying files: cut copies
# of the reader fixtures, headers that declare huge images in tiny files, and
# hostile files (run-length and inflate bombs, length lies, empty frames),
# each of which is listed with its time, peak and outcome, and
# the damaged files of the libtiff road (cut, scrambled, a G4 page declaring
# 60000 x 60000 or 40000 x 3000, huge tiles, 16-bit Deflate from 16 bytes).
# Usage: bench/bench_damaged.sh [BUILD_DIR]   (default: build-release, built here)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
source bench/prepare.sh time
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp tests/data/tiff-breadth/damaged/*.tif "$work/"
for f in tests/data/tga/*.tga tests/data/pcx/*.pcx tests/data/tiff/*.tif tests/data/tiff-breadth/*.tif \
  tests/data/e2e/*.{bmp,jpg,png,gif}; do
  size=$(stat -c %s "$f"); b=$(basename "$f")
  head -c $((size / 2)) "$f" > "$work/half-$b"
  head -c 40 "$f" > "$work/head-$b"
done
python3 - "$work" <<'PY'
import struct, sys
d = sys.argv[1]
def w(name, data): open(f"{d}/{name}", "wb").write(data)
# Targa: 11000 x 11000 true colour, run-length and raw.
for t in (2, 10):
    w(f"lying-{t}.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, t, 0, 0, 0, 0, 0, 11000, 11000, 24, 0) + b"\x80\x01\x02\x03" * 4)
# PCX: 4095 x 30000, 24 bits, a few runs.
hdr = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, 4094, 29999, 72, 72) + bytes(48) + bytes([0, 3]) + struct.pack("<HH", 4095, 1) + bytes(58)
w("lying.pcx", hdr + b"\xff\x00" * 100)
# TIFF: 65535 x 2000 LZW and uncompressed, one strip of 8 bytes.
for comp in (1, 5):
    entries = [(256, 4, 1, 65535), (257, 4, 1, 2000), (258, 3, 1, 8), (259, 3, 1, comp), (262, 3, 1, 1),
               (273, 4, 1, 8), (279, 4, 1, 8)]
    ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *e) for e in entries) + b"\0\0\0\0"
    w(f"lying-{comp}.tif", b"II*\0" + struct.pack("<I", 16) + b"\x80\x00\x20\x00\x00\x00\x00\x00" + ifd)
# BMP: 20000 x 20000, 24 bits, no pixels.
w("lying.bmp", b"BM" + struct.pack("<IHHI", 0, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, 20000, 20000, 1, 24, 0, 0, 0, 0, 0, 0))

# Hostile files, each reported on its own line below.
# BMP 1 x 1 run-length data whose runs or deltas would take the column past 2^31.
def rle_bmp(bits, compression, data):
    colors = 1 << bits
    off = 14 + 40 + 4 * colors
    return (b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off)
            + struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, bits, compression, len(data), 0, 0, colors, 0)
            + bytes(4 * colors) + data)
w("hostile-rle8-runs.bmp", rle_bmp(8, 1, b"\xff\x01" * 8_500_000 + b"\x00\x01"))
w("hostile-rle4-runs.bmp", rle_bmp(4, 2, b"\xff\x11" * 8_500_000 + b"\x00\x01"))
w("hostile-rle8-deltas.bmp", rle_bmp(8, 1, b"\x00\x02\xff\x00" * 8_500_000 + b"\x00\x01"))
# PNG 1 x 1 gray with a text chunk claiming 2 GB, and text and a profile that
# inflate to 400 MiB.
import zlib
def chunk(t, data, length=None):
    return struct.pack(">I", len(data) if length is None else length) + t + data + struct.pack(">I", zlib.crc32(t + data))
sig, iend = b"\x89PNG\r\n\x1a\n", chunk(b"IEND", b"")
ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
idat = chunk(b"IDAT", zlib.compress(b"\x00\x80"))
w("hostile-text-length.png", sig + ihdr + chunk(b"tEXt", b"Comment\0" + b"x" * 80, 0x7FFFFFF0) + idat + iend)
z = zlib.compressobj(9)
bomb = b"".join(z.compress(bytes(1 << 20)) for _ in range(400)) + z.flush()
w("hostile-ztxt-bomb.png", sig + ihdr + chunk(b"zTXt", b"Comment\0\0" + bomb) + idat + iend)
w("hostile-iccp-bomb.png", sig + ihdr + chunk(b"iCCP", b"icc\0\0" + bomb) + idat + iend)
# GIF with a frame of width 0 on a screen of width 0.
w("hostile-width-0.gif", b"GIF89a" + struct.pack("<HHBBB", 0, 5, 0x80, 0, 0) + bytes([0, 0, 0, 255, 255, 255])
  + b"\x2c" + struct.pack("<HHHHB", 0, 0, 0, 5, 0) + b"\x02\x01\x2c\x00\x3b")
PY

worst_t=0 worst_m=0 worst_f= count=0 hostile_over=0
for f in "$work"/*; do
  # Hostile files may convert; their EPS go elsewhere so that the count of
  # files left below stays that of damaged files that should leave none.
  out=$work/eps
  case $(basename "$f") in hostile-*) out=$work/eps-hostile ;; esac
  read -r t m rc < <(/usr/bin/time -f "%e %M %x" "$cli" --quiet "$f" "$out" 2>&1 >/dev/null | tail -n 1)
  count=$((count + 1))
  case $(basename "$f") in
  hostile-*)
    printf '%-28s %6ss %5d MiB  %s\n' "$(basename "$f")" "$t" $((m / 1024)) "$([ "$rc" = 0 ] && echo converted || echo failed)"
    if [ "$(echo "$t >= 1" | bc)" = 1 ] || (( m >= 64 * 1024 )); then hostile_over=$((hostile_over + 1)); fi ;;
  esac
  if (( m > worst_m )); then worst_m=$m worst_f=$(basename "$f"); fi
  if [ "$(echo "$t > $worst_t" | bc)" = 1 ]; then worst_t=$t; fi
done
leftover=$(find "$work/eps" -name '*.eps' 2>/dev/null | wc -l)
echo "$count damaged files: slowest ${worst_t}s, largest peak $((worst_m / 1024)) MiB ($worst_f), EPS files left: $leftover"
echo "hostile files at 1 s or 64 MiB and over: $hostile_over"
