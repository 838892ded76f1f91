// A JPEG file's structure, read without decoding it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "graphics/JpegData.h"

namespace lorvane {

// The file as a stream a DCT decoder takes unchanged, or none when it is not
// one: damaged or cut short, arithmetic-coded, lossless, hierarchical, not 8
// bits, colours it cannot tell (CMYK without Adobe's marker), or over the
// pixel limits. Reads only within the bytes given.
std::optional<TJpegData> ReadJpegData(std::span<const std::uint8_t> file);

}  // namespace lorvane
