// A JPEG stream kept as it is, for writers that can carry JPEG data without
// decoding it (PostScript's DCTDecode filter).
#pragma once

#include <cstdint>
#include <vector>

namespace lorvane {

struct TJpegData {
    // SOI to EOI, without the application segments a DCT decoder ignores.
    std::vector<std::uint8_t> bytes;
    int width = 0, height = 0;
    int components = 0;       // 1 gray, 3 colour, 4 CMYK
    int colorTransform = 0;   // 1: YCbCr (or YCCK) to be turned into RGB (CMYK)
    bool invertedCmyk = false;  // Adobe's CMYK, stored inverted
    bool progressive = false;
};

}  // namespace lorvane
