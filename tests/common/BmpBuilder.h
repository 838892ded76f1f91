// BMP files built inline, field by field.
#pragma once

#include <cstdint>
#include <vector>

#include "common/Bytes.h"
#include "graphics/Bitmap.h"

namespace lorvane::test {

struct BmpLayout {
    int width = 1, height = 1;  // a negative height stores the top row first
    unsigned bits = 24;
    std::uint32_t compression = 0;  // 1 RLE8, 2 RLE4, 3 bit fields
    std::vector<TPaletteEntry> palette = {};
    std::vector<std::uint32_t> masks = {};  // red, green, blue, after the info header
    std::uint32_t headerSize = 40;     // 12: the core header, with 3-byte palette entries
};

// File header (14 bytes), info header, masks, palette, then the pixels as given.
inline Bytes BmpFile(const BmpLayout& l, const Bytes& pixels)
{
    const bool core = l.headerSize == 12;
    const auto entry = static_cast<std::uint32_t>(core ? 3 : 4);
    const auto offBits = static_cast<std::uint32_t>(14 + l.headerSize + 4 * l.masks.size() + entry * l.palette.size());
    ByteBuilder b;
    b.text("BM").u32(offBits + static_cast<std::uint32_t>(pixels.size())).u32(0).u32(offBits);
    b.u32(l.headerSize);
    if (core) {
        b.u16(static_cast<unsigned>(l.width)).u16(static_cast<unsigned>(l.height)).u16(1).u16(l.bits);
    } else {
        b.u32(static_cast<std::uint32_t>(l.width)).u32(static_cast<std::uint32_t>(l.height)).u16(1).u16(l.bits);
        b.u32(l.compression).u32(static_cast<std::uint32_t>(pixels.size())).u32(2835).u32(2835);
        b.u32(static_cast<std::uint32_t>(l.palette.size())).u32(0);
        b.fill(l.headerSize - 40, 0);
    }
    for (std::uint32_t m : l.masks) b.u32(m);
    for (const auto& e : l.palette) {
        b.u8(e.B).u8(e.G).u8(e.R);
        if (!core) b.u8(0);
    }
    return b.bytes(pixels).b;
}

// Bytes of one stored row: whole 32-bit words.
inline std::size_t BmpStride(int width, unsigned bits) { return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4; }

// Index i shows gray level i, so a decoded pixel reads as its index.
inline std::vector<TPaletteEntry> IndexGrayPalette(unsigned entries)
{
    std::vector<TPaletteEntry> palette(entries);
    for (unsigned i = 0; i < entries; ++i) {
        const auto g = static_cast<std::uint8_t>(i);
        palette[i] = {g, g, g};
    }
    return palette;
}

}  // namespace lorvane::test
