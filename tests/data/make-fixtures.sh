#!/usr/bin/env bash
# Makes the reader fixtures with real third-party writers: libtiff's tools
# (ppm2tiff, tiffcp), netpbm (ppmtotga, ppmtopcx, tifftopnm) and ImageMagick
# (convert). The sources in src/ are made here too. The expected pixels of
# each TIFF come from netpbm's own decoding of it (X.tif -> X.ppm); PCX files
# and most Targa files are compared with the source they were made from.
# Needs: libtiff-tools netpbm imagemagick python3.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert

python3 - <<'PY'
W, H = 13, 7
with open("src/rgb.ppm", "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (W, H))
    for y in range(H):
        for x in range(W):
            f.write(bytes([(x * 40) % 256, (y * 37) % 256, ((x + y) * 23) % 256]))
with open("src/gray.pgm", "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (W, H))
    f.write(bytes((x * 19 + y * 7) % 256 for y in range(H) for x in range(W)))
with open("src/gray4.pgm", "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (W, H))
    f.write(bytes(17 * ((x + 2 * y) % 16) for y in range(H) for x in range(W)))
with open("src/bw.pgm", "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (W, H))
    f.write(bytes(255 * (((x * 3 + y) % 5) < 2) for y in range(H) for x in range(W)))
PY
pgmtopbm -threshold src/bw.pgm > src/bw.pbm

t=tiff
ppm2tiff -c none src/rgb.ppm $t/rgb-none.tif
ppm2tiff -c lzw src/rgb.ppm $t/rgb-lzw.tif
ppm2tiff -c lzw:2 src/rgb.ppm $t/rgb-lzw-predictor.tif
ppm2tiff -c lzw -r 3 src/rgb.ppm $t/rgb-lzw-strips.tif
ppm2tiff -c none -r 2 src/rgb.ppm $t/rgb-none-strips.tif
tiffcp -B -c lzw:2 $t/rgb-lzw.tif $t/rgb-bigendian.tif
ppm2tiff -c none src/gray.pgm $t/gray8-none.tif
ppm2tiff -c lzw:2 -r 2 src/gray.pgm $t/gray8-lzw-predictor.tif
$IM src/gray.pgm -define quantum:polarity=min-is-white -compress lzw $t/gray8-miniswhite.tif
$IM src/gray4.pgm -depth 4 -compress none $t/gray4-minisblack.tif
$IM src/gray4.pgm -depth 4 -define quantum:polarity=min-is-white -compress lzw $t/gray4-miniswhite.tif
ppm2tiff -c none src/bw.pbm $t/bw-none.tif
$IM src/bw.pbm -define quantum:polarity=min-is-black -compress lzw $t/bw-minisblack.tif
$IM src/bw.pbm -define quantum:polarity=min-is-white -compress none $t/bw-miniswhite.tif
$IM src/rgb.ppm -type Palette -compress lzw $t/palette8.tif
$IM src/gray4.pgm -colors 16 -type Palette -depth 4 -compress none $t/palette4.tif
$IM src/rgb.ppm -alpha set -channel A -evaluate set 50% +channel -compress lzw $t/rgba-lzw.tif
tiffcp -c lzw $t/rgb-lzw.tif $t/gray8-none.tif $t/multipage.tif
# Refused: tiled, PackBits, 16 bits per sample.
tiffcp -t -w 16 -l 16 $t/rgb-none.tif $t/refused-tiled.tif
tiffcp -c packbits $t/rgb-none.tif $t/refused-packbits.tif
$IM src/rgb.ppm -depth 16 -compress none $t/refused-16bit.tif
for f in $t/*.tif; do
  case "$f" in */refused-*) continue ;; esac
  tifftopnm -quiet "$f" 2>/dev/null | ppmtoppm | pamdepth 255 > "${f%.tif}.ppm"
done
# tifftopnm lays the alpha over black; the reader keeps the stored colour.
cp src/rgb.ppm $t/rgba-lzw.ppm

ppmtotga -rgb -norle src/rgb.ppm > tga/netpbm-rgb.tga
ppmtotga -rgb src/rgb.ppm > tga/netpbm-rgb-rle.tga
ppmtotga -cmap src/rgb.ppm > tga/netpbm-cmap-rle.tga
ppmtotga -cmap -norle src/rgb.ppm > tga/netpbm-cmap.tga
ppmtotga -mono -norle src/gray.pgm > tga/netpbm-gray.tga
ppmtotga -mono src/gray.pgm > tga/netpbm-gray-rle.tga
$IM src/rgb.ppm -compress none tga/im-rgb.tga
$IM src/rgb.ppm -compress RLE tga/im-rgb-rle.tga
$IM src/rgb.ppm -alpha set -channel A -evaluate set 50% +channel -compress RLE tga/im-rgba-rle.tga
# ImageMagick 6.9 writes its rows top first but marks the origin bottom-left,
# so its files read upside down by the standard; netpbm's reading of them is
# the expectation (X.tga -> X.ppm). Other Targa files compare with their source.
for f in tga/im-*.tga; do tgatoppm "$f" > "${f%.tga}.ppm"; done

ppmtopcx -24bit src/rgb.ppm > pcx/netpbm-24bit.pcx
ppmtopcx -8bit src/rgb.ppm > pcx/netpbm-8bit.pcx
ppmtopcx src/gray.pgm > pcx/netpbm-gray.pcx
$IM src/rgb.ppm pcx/im-24bit.pcx
$IM src/rgb.ppm -type Palette pcx/im-8bit.pcx
pgmtoppm white src/bw.pbm | ppmtopcx -packed > pcx/netpbm-1bit.pcx
echo "fixtures written"
