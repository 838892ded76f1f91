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

    // Encodes one strip; Clear first, a Clear after entry 4093, the end code
    // last. Returns the bytes used of Dest, which must hold
    // MaxEncodedSize(Sourse.size()) bytes.
    std::size_t EncodeLZW(std::span<const std::uint8_t> Sourse, std::span<std::uint8_t> Dest);
    // The same with the low SmoothRange (0 to 4) bits of every byte cleared.
    std::size_t SmoothEncodeLZW(std::span<const std::uint8_t> Sourse, std::span<std::uint8_t> Dest, int SmoothRange);
    static std::size_t MaxEncodedSize(std::size_t sourceBytes);

private:
    std::size_t Encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint8_t keep);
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
