// LZW of TIFF strips (Compression 5): codes of 9 to 12 bits, most significant
// bit first, Clear 256, end 257, early change.
#pragma once

#include <cstdint>
#include <span>

namespace lorvane {

class TLZW {
public:
    struct TResult {
        std::size_t written = 0;
        bool damaged = false;  // an impossible code, a full table, or no Clear first
    };

    // Expands one strip into Dest; never reads past Sourse nor writes past
    // Dest. Decoding ends at the end code, when either buffer ends, or at the
    // first impossible code (reported as damaged).
    TResult DecodeLZW(std::span<const std::uint8_t> Sourse, std::span<std::uint8_t> Dest);

private:
    struct Entry {
        std::uint16_t prefix;  // 0xFFFF: a single byte
        std::uint16_t length;
        std::uint8_t suffix;
        std::uint8_t first;
    };
    void InitTable();
    Entry Table[4096];
    unsigned LastEntry = 257;
    unsigned CodeLength = 9;
};

}  // namespace lorvane
