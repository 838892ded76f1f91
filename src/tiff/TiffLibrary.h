// The second road for TIFF files: libtiff, for the kinds of file the own
// decoder does not read (other compressions, tiles, separate planes, depths
// other than 1, 4, 8 bits per sample, CMYK, CIELab, BigTIFF, FillOrder 2).
#pragma once

#include "graphics/Bitmap.h"

namespace lorvane {

class EngineError;
class TTiffSource;

// Whether the own decoder refused a file as a kind it does not read, rather
// than as damaged: only such files are handed on.
bool IsUnsupportedTiff(const EngineError& refusal);

// Reads the first image of the file through libtiff, oriented by its
// Orientation tag. What comes out keeps what the picture is:
// - bilevel (any compression, either photometric, either fill order): 1 bit,
//   the bits and palette laid out as the own decoder lays them;
// - 4-bit gray: 4 bits as the own decoder has them; other gray depths (2 to
//   32 bits, floating point too) and gray with alpha: 8 bits, the palette
//   256 grays (inverted for WhiteIsZero);
// - palette of up to 8 bits: 8 bits with the colour map; 16 bits: 24 bits;
// - RGB of any depth, CMYK, CIELab, YCbCr: 24 bits, each sample scaled to 8
//   bits as v * 255 / max, rounded. Alpha, associated or not, is ignored.
// Sizes go through the same limits as the own decoder's. Failures throw
// EngineError(TiffFailed, reason): libtiff's own message as the reason
// TiffLibrary, a limit's reason, or why this kind of picture has no
// conversion here.
TBitmap ReadTiffThroughLibrary(TTiffSource& source);

}  // namespace lorvane
