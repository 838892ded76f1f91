// JPEG, PNG and GIF files into bitmaps, through libjpeg-turbo, libpng and
// giflib. Failures throw EngineError with the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "graphics/Bitmap.h"
#include "graphics/RowSource.h"

namespace lorvane {

// Gray gives 8 bits with a gray palette, colour 24 bits (CMYK is converted).
TBitmap LoadJpegFile(const std::string& path);
// Palette images stay 8-bit indexed, gray gives 8 bits with a gray palette,
// colour 24 bits; transparency is dropped, keeping the stored colours.
TBitmap LoadPngFile(const std::string& path);
// The first frame on the logical screen as 8 bits indexed; transparent
// pixels show the background colour.
TBitmap LoadGifFile(const std::string& path);
// The same from bytes in memory, through the same decoders.
TBitmap LoadJpeg(std::span<const std::uint8_t> bytes);
TBitmap LoadPng(std::span<const std::uint8_t> bytes);
TBitmap LoadGif(std::span<const std::uint8_t> bytes);

// The same pictures a row at a time, bottom row first, in the format the
// loaders above give, through the same decoders and checks; null for a file
// that is read whole (interlaced PNG and GIF). The decoders run from the top
// row down: their rows pass through a temporary file (see TSpilledRows), so
// a picture costs its size on disk instead of memory.
std::unique_ptr<TRowSource> OpenJpegRows(const std::string& path);
std::unique_ptr<TRowSource> OpenPngRows(const std::string& path);
std::unique_ptr<TRowSource> OpenGifRows(const std::string& path);

}  // namespace lorvane
