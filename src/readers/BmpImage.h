// BMP files into bitmaps and back, read here field by field; the loaders
// report the file's own pixel format. Failures throw EngineError with the
// reason.
#pragma once

#include <memory>
#include <string>

#include "graphics/Bitmap.h"
#include "graphics/RowSource.h"

namespace lorvane {

class TStream;
class TOutStream;

// 1, 4, 8 bits with their palette (RLE8 and RLE4 too), 5-5-5 (pf15bit),
// 5-6-5 (pf16bit), 24 and 32 bits (the fourth byte is not alpha). Bit fields
// of other layouts are read into 24 bits.
TBitmap LoadBmp(TStream& stream);
TBitmap LoadBmpFile(const std::string& path);
// Writes a BMP of the bitmap's own format (1, 4, 8, 5-5-5, 5-6-5 by bit
// fields, 24, 32 bits), bottom row first.
void SaveBmp(const TBitmap& bitmap, TOutStream& stream);

// The same picture a row at a time, bottom row first, through the same
// checks; the rows are read where they lie in the file.
std::unique_ptr<TRowSource> OpenBmpRows(const std::string& path);

}  // namespace lorvane
