#!/usr/bin/env bash
# Makes the bundled sample images from ImageMagick's built-in "rose:" picture
# (70 x 46): one or more small files of every type Lorvane converts, each
# with a name of its own, since each becomes <name>.eps.
# Needs: imagemagick netpbm.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert
$IM rose: -quality 92 jpeg-color.jpg
$IM rose: -colorspace Gray -quality 92 jpeg-gray.jpeg
$IM rose: png-rgb.png
$IM rose: -colors 64 PNG8:png-palette.png
$IM rose: gif.gif
$IM rose: BMP3:bmp-24bit.bmp
$IM rose: -colors 200 -type Palette -compress none BMP3:bmp-8bit.bmp
$IM rose: pcx-24bit.pcx
$IM rose: -colors 200 -type Palette pcx-8bit.pcx
$IM rose: -colorspace Gray -threshold 50% ppm:- | ppmtopcx -packed > pcx-1bit.pcx 2>/dev/null
$IM rose: -compress RLE tga-rle.tga
$IM rose: -compress lzw tiff-lzw.tif
$IM rose: -colorspace Gray -compress lzw tiff-gray.tif
$IM rose: -colorspace Gray -threshold 50% -type Bilevel -compress none tiff-1bit.tiff
echo "examples written"
