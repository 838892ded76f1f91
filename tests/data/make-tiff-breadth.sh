#!/usr/bin/env bash
# Makes the TIFF files that only libtiff reads for us (tiff-breadth/), with
# real writers: libtiff's tools (ppm2tiff, tiffcp, tiff2bw) and ImageMagick
# (convert). Sources are 64 x 48 pictures made here in src/. Each X.tif is
# compared with the source its writer was given; where the writer itself
# changes the pixels (JPEG, tiff2bw, associated alpha, Orientation), a peer's
# decoding is kept beside it as X.ppm or X.pgm: netpbm's tifftopnm, or
# ImageMagick's (for YCbCr JPEG, and -auto-orient). Damaged copies sit in tiff-breadth/damaged/.
# Needs: libtiff-tools netpbm imagemagick python3.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert
d=tiff-breadth
rm -rf $d && mkdir -p $d/damaged
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 - <<'PY'
W, H = 64, 48
def pnm(name, magic, pixels):
    with open(name, "wb") as f:
        f.write(b"%s\n%d %d\n255\n" % (magic, W, H))
        f.write(bytes(pixels))
def each(fn):
    out = []
    for y in range(H):
        for x in range(W):
            out += fn(x, y)
    return out
# Colour: ramps, a checker and full primaries in the corner.
def rgb(x, y):
    if x < 8 and y < 8:
        return [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)][(x // 4) + 2 * (y // 4)]
    return [(x * 4) % 256, (y * 5 + x) % 256, ((x ^ y) * 4 + 40 * ((x // 8 + y // 8) % 2)) % 256]
pnm("src/rgb64.ppm", b"P6", each(rgb))
pnm("src/gray64.pgm", b"P5", each(lambda x, y: [(x * 4 + y * 3 + 40 * ((x // 8 + y // 8) % 2)) % 256]))
pnm("src/gray2-64.pgm", b"P5", each(lambda x, y: [85 * ((x // 4 + y // 3) % 4)]))
pnm("src/gray4-64.pgm", b"P5", each(lambda x, y: [17 * ((x // 2 + y) % 16)]))
# Bilevel: strokes and a checker, like a page of text.
pnm("src/bw64.pgm", b"P5", each(lambda x, y: [0 if ((x * 3 + y) % 7 < 2) != ((x // 16 + y // 12) % 2 == 1) else 255]))
# Palettes of 192, 16 and 4 colours.
pnm("src/pal64.ppm", b"P6", each(lambda x, y: [(x // 4) * 17, (y // 4) * 23 % 256, ((x // 4 + y // 4) * 15) % 256]))
# ImageMagick keeps 4 (2) bits of each colour for a 4-bit (2-bit) palette:
# multiples of 17 (85) come through whole.
sixteen = [(0, 0, 0), (255, 255, 255), (204, 34, 34), (34, 204, 34), (34, 34, 204), (238, 221, 17), (17, 221, 238),
           (221, 17, 238), (136, 136, 136), (85, 51, 34), (255, 153, 102), (102, 153, 255), (51, 85, 34), (34, 51, 85),
           (187, 187, 85), (85, 187, 187)]
pnm("src/pal16-64.ppm", b"P6", each(lambda x, y: sixteen[(x // 8 + 2 * (y // 8)) % 16]))
four = [(255, 0, 0), (0, 170, 85), (85, 85, 255), (255, 255, 170)]
pnm("src/pal4-64.ppm", b"P6", each(lambda x, y: four[(x // 8 + y // 6) % 4]))
PY
pgmtopbm -threshold src/bw64.pgm > src/bw64.pbm

# Bilevel: CCITT, both photometrics, both fill orders, tiles, BigTIFF.
ppm2tiff -c none src/bw64.pbm $tmp/bw.tif
tiffcp -c g4 $tmp/bw.tif $d/bw-g4.tif
tiffcp -c g3 $tmp/bw.tif $d/bw-g3.tif
tiffcp -c g3:2d:fill $tmp/bw.tif $d/bw-g3-2d.tif
tiffcp -f lsb2msb -c g3 $tmp/bw.tif $d/bw-g3-fill2.tif
tiffcp -f lsb2msb -c none $tmp/bw.tif $d/bw-none-fill2.tif
tiffcp -c packbits $tmp/bw.tif $d/bw-packbits.tif
tiffcp -c zip -t -w 16 -l 16 $tmp/bw.tif $d/bw-tiled-zip.tif
tiffcp -8 -c g4 $tmp/bw.tif $d/bw-g4-bigtiff.tif
$IM src/bw64.pbm -define quantum:polarity=min-is-black -compress Group4 $d/bw-g4-minisblack.tif

# Gray: other compressions, tiles, FillOrder 2, depths of 2 to 32 bits.
ppm2tiff -c none src/gray64.pgm $tmp/gray.tif
tiffcp -c zip $tmp/gray.tif $d/gray8-zip.tif
tiffcp -c zip:2 -r 5 $tmp/gray.tif $d/gray8-zip-predictor.tif
tiffcp -c packbits $tmp/gray.tif $d/gray8-packbits.tif
tiffcp -c lzw -t -w 16 -l 32 $tmp/gray.tif $d/gray8-tiled.tif
tiffcp -f lsb2msb -c none $tmp/gray.tif $d/gray8-fill2.tif
tiffcp -c zstd $tmp/gray.tif $d/gray8-zstd.tif
tiffcp -c lzma $tmp/gray.tif $d/gray8-lzma.tif
tiffcp -c jpeg:90 -r 16 $tmp/gray.tif $d/gray8-jpeg.tif
$IM src/gray4-64.pgm -depth 4 -compress RLE $d/gray4-packbits.tif
$IM src/gray2-64.pgm -depth 2 -compress none $d/gray2.tif
$IM src/gray64.pgm -depth 12 -compress none $d/gray12.tif
$IM src/gray64.pgm -depth 16 -compress none $d/gray16.tif
tiffcp -c zip:2 $d/gray16.tif $d/gray16-zip-predictor.tif
$IM src/gray64.pgm -depth 16 -define quantum:polarity=min-is-white -compress zip $d/gray16-miniswhite.tif
$IM src/gray64.pgm -depth 32 -compress none $d/gray32.tif
# ImageMagick warns that it cannot set a predictor and exits 1; the file is whole.
$IM src/gray64.pgm -depth 32 -define quantum:format=floating-point -compress none $d/gray32-float.tif 2>/dev/null ||
  test -s $d/gray32-float.tif
$IM src/gray64.pgm -alpha set -channel A -evaluate set 40% +channel -compress zip $d/gray8-alpha.tif
ppm2tiff -c none src/rgb64.ppm $tmp/rgb.tif
tiff2bw -c zip $tmp/rgb.tif $d/gray8-tiff2bw.tif

# Palette: 8, 4 and 2 bits, tiles.
$IM src/pal64.ppm -type Palette -compress zip $d/palette8-zip.tif
tiffcp -c none -t -w 32 -l 16 $d/palette8-zip.tif $d/palette8-tiled.tif
$IM src/pal16-64.ppm -type Palette -depth 4 -compress RLE $d/palette4-packbits.tif
$IM src/pal4-64.ppm -type Palette -depth 2 -compress zip $d/palette2-zip.tif

# Colour: compressions, tiles, separate planes, 16 bits, JPEG, CMYK, CIELab, BigTIFF.
tiffcp -c zip $tmp/rgb.tif $d/rgb-zip.tif
tiffcp -c zip:2 -r 7 $tmp/rgb.tif $d/rgb-zip-predictor.tif
tiffcp -c packbits $tmp/rgb.tif $d/rgb-packbits.tif
tiffcp -c lzw:2 -t -w 32 -l 32 $tmp/rgb.tif $d/rgb-tiled.tif
tiffcp -p separate -c none $tmp/rgb.tif $d/rgb-separate.tif
tiffcp -p separate -c lzw -r 10 $tmp/rgb.tif $d/rgb-separate-lzw.tif
tiffcp -p separate -c zip -t -w 16 -l 16 $tmp/rgb.tif $d/rgb-separate-tiled.tif
tiffcp -c jpeg:90 -r 16 $tmp/rgb.tif $d/rgb-jpeg.tif
tiffcp -c jpeg:r:90 -r 16 $tmp/rgb.tif $d/rgb-jpeg-rgb.tif
tiffcp -c jpeg:90 -t -w 32 -l 32 $tmp/rgb.tif $d/rgb-jpeg-tiled.tif
tiffcp -c zip -8 $tmp/rgb.tif $d/rgb-zip-bigtiff.tif
$IM src/rgb64.ppm -compress zip TIFF64:$d/rgb-bigtiff-im.tif
$IM src/rgb64.ppm -depth 16 -compress none $d/rgb16.tif
tiffcp -c zip:2 $d/rgb16.tif $d/rgb16-zip-predictor.tif
$IM src/rgb64.ppm -depth 16 -alpha set -channel A -evaluate set 50% +channel -compress zip $d/rgba16-zip.tif
$IM src/rgb64.ppm -alpha set -channel A -evaluate set 50% +channel -define tiff:alpha=associated -compress zip \
  $d/rgba-associated.tif
$IM src/rgb64.ppm -colorspace CMYK -depth 8 -compress zip $d/cmyk.tif
$IM src/rgb64.ppm -colorspace CMYK -depth 16 -compress none $d/cmyk16.tif
$IM src/rgb64.ppm -colorspace Lab -depth 8 -compress none $d/lab.tif
$IM src/rgb64.ppm -colorspace Lab -depth 16 -compress zip $d/lab16.tif

# Orientation: the tag only, the rows as stored.
for o in TopRight BottomRight BottomLeft LeftTop RightTop RightBottom LeftBottom; do
  $IM src/rgb64.ppm -orient $o -compress zip $d/orient-$o.tif
  $IM $d/orient-$o.tif -auto-orient -depth 8 ppm:$d/orient-$o.ppm
done

# The writer's own pixels, where they are not the source's.
# netpbm does not read YCbCr: ImageMagick decodes the colour JPEG files. Over
# black (as tifftopnm lays it) an associated alpha leaves the stored colour.
# ImageMagick 6 marks 16-bit gray WhiteIsZero without inverting the samples.
for f in gray8-jpeg gray8-tiff2bw gray16-miniswhite; do tifftopnm -quiet $d/$f.tif | pamdepth 255 > $d/$f.pgm; done
for f in rgb-jpeg rgb-jpeg-rgb rgb-jpeg-tiled; do $IM $d/$f.tif -depth 8 ppm:$d/$f.ppm; done
tifftopnm -quiet $d/rgba-associated.tif > $d/rgba-associated.ppm
# ImageMagick writes a* and b* a little off (scaled by 256/255, and shifted
# in 8 bits), and no peer here reads CIELab well: the expectation is the
# stored L*a*b* turned into sRGB by the CIE formulas (D65 white).
tiffcp -c none $d/lab16.tif $tmp/lab16.tif
python3 - $d/lab.tif $tmp/lab16.tif <<'PY'
import struct, sys
def lab_to_srgb(L, a, b):
    def f(t):
        return t ** 3 if t > 6 / 29 else 3 * (6 / 29) ** 2 * (t - 4 / 29)
    fy = (L + 16) / 116
    X, Y, Z = 0.95047 * f(fy + a / 500), f(fy), 1.08883 * f(fy - b / 200)
    lin = (3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z, -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
           0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z)
    out = []
    for c in lin:
        c = min(max(c, 0.0), 1.0)
        c = 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055
        out.append(int(c * 255 + 0.5))
    return out
for src, dst in zip(sys.argv[1:], ("tiff-breadth/lab.ppm", "tiff-breadth/lab16.ppm")):
    t = open(src, "rb").read()
    tags = {}
    at = struct.unpack_from("<I", t, 4)[0]
    for i in range(struct.unpack_from("<H", t, at)[0]):
        tag, typ, count, value = struct.unpack_from("<HHII", t, at + 2 + 12 * i)
        tags[tag] = value if typ == 4 or count > 1 else value & 0xFFFF
    w, h, off = tags[256], tags[257], tags[273]
    bits = 16 if "16" in src else 8
    pixels = bytearray(b"P6\n%d %d\n255\n" % (w, h))
    for i in range(w * h):
        if bits == 8:
            L, a, b = struct.unpack_from("<Bbb", t, off + 3 * i)
            L = L * 100 / 255
        else:
            L, a, b = struct.unpack_from("<Hhh", t, off + 6 * i)
            L, a, b = L * 100 / 65535, a / 256, b / 256
        pixels += bytes(lab_to_srgb(L, a, b))
    open(dst, "wb").write(pixels)
PY

# Damaged files for the libtiff road: cut (the directory at the start, as
# a download that stopped), scrambled, and lying about their size.
tiffcp -c g4 -r 48 $tmp/bw.tif $tmp/bw-g4-one.tif
tiffcp -c zip -r 48 $tmp/gray.tif $tmp/gray8-zip-one.tif
tiffcp -c jpeg:90 -r 48 $tmp/rgb.tif $tmp/rgb-jpeg-one.tif
python3 - "$tmp" <<'PY'
import struct, sys
tmp, d = sys.argv[1], "tiff-breadth/damaged"
WIDTH = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1}

def front(src, dst, keep):
    """The one-strip little-endian file src with its directory moved to the
    front and the strip data last, of which the fraction keep is written."""
    b = open(src, "rb").read()
    at = struct.unpack_from("<I", b, 4)[0]
    n = struct.unpack_from("<H", b, at)[0]
    entries = []
    for i in range(n):
        tag, typ, count, value = struct.unpack_from("<HHII", b, at + 2 + 12 * i)
        size = WIDTH[typ] * count
        data = b[value:value + size] if size > 4 else None
        entries.append([tag, typ, count, value, data])
    strip = next(e for e in entries if e[0] == 273)
    counts = next(e for e in entries if e[0] == 279)
    assert strip[2] == 1 and counts[2] == 1
    pixels = b[strip[3]:strip[3] + counts[3]]
    out_at = 8 + 2 + 12 * n + 4
    extra = b""
    for e in entries:
        if e[4] is not None:
            e[3] = out_at + len(extra)
            extra += e[4] + (b"\0" if len(e[4]) % 2 else b"")
    strip[3] = 8 + 2 + 12 * n + 4 + len(extra)
    ifd = struct.pack("<H", n) + b"".join(struct.pack("<HHII", t, ty, c, v) for t, ty, c, v, _ in entries) + b"\0" * 4
    whole = b"II*\0" + struct.pack("<I", 8) + ifd + extra + pixels
    open(dst, "wb").write(whole[:len(whole) - int(len(pixels) * (1 - keep))])

def scramble(src, dst):
    """src with the middle third of its strip data replaced by a pattern."""
    b = bytearray(open(src, "rb").read())
    at = struct.unpack_from("<I", b, 4)[0]
    n = struct.unpack_from("<H", b, at)[0]
    e = {struct.unpack_from("<H", b, at + 2 + 12 * i)[0]: struct.unpack_from("<I", b, at + 10 + 12 * i)[0] for i in range(n)}
    off, count = e[273], e[279]
    for i in range(off + count // 3, off + 2 * count // 3):
        b[i] = (i * 37 + 11) & 255
    open(dst, "wb").write(bytes(b))

for name in ("bw-g4", "gray8-zip", "rgb-jpeg"):
    front(f"{tmp}/{name}-one.tif", f"{d}/cut-{name}.tif", 0.5)
    scramble(f"{tmp}/{name}-one.tif", f"{d}/scrambled-{name}.tif")

def tiff(entries, data=b"\0" * 16):
    # Header, the data at 8, then the directory.
    ifd_at = 8 + len(data)
    ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *e) for e in entries) + b"\0\0\0\0"
    return b"II*\0" + struct.pack("<I", ifd_at) + data + ifd
# G4 declaring 60000 x 60000, and 40000 x 3000 (under the side limit and the pixels).
for w, h in ((60000, 60000), (40000, 3000)):
    open(f"{d}/lying-g4-{w}x{h}.tif", "wb").write(tiff(
        [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, 1), (259, 3, 1, 4), (262, 3, 1, 0), (273, 4, 1, 8), (279, 4, 1, 16)]))
# Deflate, 16-bit gray, 11000 x 11000 from 16 bytes.
open(f"{d}/lying-zip16.tif", "wb").write(tiff(
    [(256, 4, 1, 11000), (257, 4, 1, 11000), (258, 3, 1, 16), (259, 3, 1, 8), (262, 3, 1, 1), (273, 4, 1, 8),
     (279, 4, 1, 16)]))
# Tiled Deflate whose tiles are 65536 x 65536 on a small picture.
open(f"{d}/lying-tiles.tif", "wb").write(tiff(
    [(256, 4, 1, 64), (257, 4, 1, 48), (258, 3, 1, 8), (259, 3, 1, 8), (262, 3, 1, 1), (322, 4, 1, 65536),
     (323, 4, 1, 65536), (324, 4, 1, 8), (325, 4, 1, 16)]))
PY
echo "TIFF breadth fixtures written"
