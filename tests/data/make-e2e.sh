#!/usr/bin/env bash
# The end-to-end folder: one or more files of every input type in several
# pixel formats, made by ImageMagick and netpbm from src/, and damaged copies
# that must fail. e2e-expected/<stem>.ppm holds the pixels each file must
# show: its source, a peer's decoding (JPEG, and files of the reader
# fixtures), or for 5-6-5 and 5-5-5 BMP the stored pixels widened by
# repeating their top bits. Run make-fixtures.sh first.
# Needs: imagemagick netpbm python3.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert
e=e2e x=e2e-expected
rm -f $e/* $x/*

$IM src/rgb.ppm BMP3:$e/bmp-24.bmp;                          cp src/rgb.ppm $x/bmp-24.ppm
$IM src/rgb.ppm -type Palette -compress none BMP3:$e/bmp-8.bmp; cp src/rgb.ppm $x/bmp-8.ppm
$IM src/rgb.ppm -type Palette BMP3:$e/bmp-8-rle.bmp;         cp src/rgb.ppm $x/bmp-8-rle.ppm
$IM src/gray4.pgm -type Palette -colors 16 BMP3:$e/bmp-4.bmp; cp src/gray4.pgm $x/bmp-4.pgm
$IM src/bw.pbm -type Bilevel BMP3:$e/bmp-1.bmp;              cp src/bw.pgm $x/bmp-1.pgm
$IM src/rgb.ppm -alpha set -channel A -evaluate set 50% +channel $e/bmp-32.bmp; cp src/rgb.ppm $x/bmp-32.ppm
$IM src/rgb.ppm -define bmp:subtype=RGB565 $e/bmp-565.bmp
$IM src/rgb.ppm -define bmp:subtype=RGB555 $e/bmp-555.bmp
python3 - <<'PY'
# The stored 16-bit pixels, each channel widened by repeating its top bits.
import struct
for name, green_bits in (("bmp-565", 6), ("bmp-555", 5)):
    d = open(f"e2e/{name}.bmp", "rb").read()
    off = struct.unpack_from("<I", d, 10)[0]
    w, h = struct.unpack_from("<ii", d, 18)
    stride = (w * 16 + 31) // 32 * 4
    widen = lambda v, bits: (v << (8 - bits)) | (v >> (2 * bits - 8))
    out = bytearray(b"P6\n%d %d\n255\n" % (w, abs(h)))
    for row in range(abs(h)):
        y = abs(h) - 1 - row if h > 0 else row
        for x in range(w):
            v = struct.unpack_from("<H", d, off + y * stride + 2 * x)[0]
            if green_bits == 6:
                r, g, b = v >> 11, (v >> 5) & 63, v & 31
            else:
                r, g, b = (v >> 10) & 31, (v >> 5) & 31, v & 31
            out += bytes([widen(r, 5), widen(g, green_bits), widen(b, 5)])
    open(f"e2e-expected/{name}.ppm", "wb").write(out)
PY

$IM src/rgb.ppm -quality 90 $e/jpeg-color.jpg;    $IM $e/jpeg-color.jpg -depth 8 ppm:$x/jpeg-color.ppm
$IM src/gray.pgm -quality 90 $e/jpeg-gray.jpeg;   $IM $e/jpeg-gray.jpeg -depth 8 pgm:$x/jpeg-gray.pgm

$IM src/rgb.ppm $e/png-rgb.png;                           cp src/rgb.ppm $x/png-rgb.ppm
$IM src/rgb.ppm -type Palette PNG8:$e/png-palette.png;     cp src/rgb.ppm $x/png-palette.ppm
$IM src/gray.pgm $e/png-gray.png;                          cp src/gray.pgm $x/png-gray.pgm
$IM src/gray.pgm -depth 16 $e/png-gray16.png;              cp src/gray.pgm $x/png-gray16.pgm
$IM src/rgb.ppm -alpha set -channel A -evaluate set 50% +channel $e/png-rgba.png; cp src/rgb.ppm $x/png-rgba.ppm
$IM src/rgb.ppm -interlace PNG $e/png-interlaced.png;      cp src/rgb.ppm $x/png-interlaced.ppm
$IM src/rgb.ppm $e/gif-palette.gif;                        cp src/rgb.ppm $x/gif-palette.ppm
$IM src/rgb.ppm -interlace GIF $e/gif-interlaced.gif;      cp src/rgb.ppm $x/gif-interlaced.ppm

cp pcx/netpbm-1bit.pcx $e/pcx-1.pcx;     cp src/bw.pgm $x/pcx-1.pgm
cp pcx/netpbm-8bit.pcx $e/pcx-8.PCX;     cp src/rgb.ppm $x/pcx-8.ppm
cp pcx/im-24bit.pcx $e/pcx-24.pcx;       cp src/rgb.ppm $x/pcx-24.ppm
cp tga/netpbm-cmap-rle.tga $e/tga-cmap.tga;  cp src/rgb.ppm $x/tga-cmap.ppm
cp tga/netpbm-gray.tga $e/tga-gray.tga;      cp src/gray.pgm $x/tga-gray.pgm
cp tga/im-rgba-rle.tga $e/tga-32.tga;        cp tga/im-rgba-rle.ppm $x/tga-32.ppm
for t in palette8 gray4-miniswhite rgb-lzw-predictor bw-miniswhite rgba-lzw; do
  cp tiff/$t.tif $e/tif-$t.tif; cp tiff/$t.ppm $x/tif-$t.ppm
done
cp tiff/rgb-none.tif $e/tiff-rgb.tiff; cp tiff/rgb-none.ppm $x/tiff-rgb.ppm

# Damaged: cut in the middle, or not an image at all.
for f in bmp-24.bmp jpeg-color.jpg png-rgb.png gif-palette.gif pcx-24.pcx tga-cmap.tga tif-rgb-lzw-predictor.tif; do
  size=$(stat -c %s $e/$f)
  head -c $((size / 2)) $e/$f > "$e/damaged-$f"
done
echo "this is not a picture" > $e/damaged-text.png
echo "e2e folder written"
