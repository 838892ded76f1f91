// An independent LZWDecode (EarlyChange 1) for checking what the encoder writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lorvane::test {

struct LzwDecodeResult {
    std::vector<std::uint8_t> bytes;
    std::vector<int> clearWidths;  // bit width of each Clear code read
    std::vector<int> codeWidths;   // width of every code read, Clear and EOD included
    bool sawEod = false;
};

// Empty optional on a malformed stream.
inline std::optional<LzwDecodeResult> LzwDecode(std::span<const std::uint8_t> in)
{
    LzwDecodeResult r;
    // Each entry: its prefix code, first byte, last byte and length.
    struct Entry {
        int prefix;
        std::uint8_t first, last;
        std::size_t length;
    };
    std::vector<Entry> table;
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i)
            table.push_back({-1, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 1});
        table.push_back({-1, 0, 0, 0});  // Clear
        table.push_back({-1, 0, 0, 0});  // EOD
    };
    auto emit = [&](int code) {
        std::size_t at = r.bytes.size();
        r.bytes.resize(at + table[static_cast<std::size_t>(code)].length);
        for (int k = code; k >= 0; k = table[static_cast<std::size_t>(k)].prefix)
            r.bytes[at + table[static_cast<std::size_t>(k)].length - 1] = table[static_cast<std::size_t>(k)].last;
    };
    reset();
    std::size_t bitPos = 0;
    int width = 9;
    int prev = -1;
    const std::size_t totalBits = in.size() * 8;
    while (bitPos + static_cast<std::size_t>(width) <= totalBits) {
        unsigned code = 0;
        for (int i = 0; i < width; ++i, ++bitPos)
            code = (code << 1) | ((in[bitPos >> 3] >> (7 - (bitPos & 7))) & 1u);
        r.codeWidths.push_back(width);
        if (code == 256) {
            r.clearWidths.push_back(width);
            reset();
            width = 9;
            prev = -1;
            continue;
        }
        if (code == 257) {
            r.sawEod = true;
            return r;
        }
        std::uint8_t first;
        if (code < table.size()) {
            first = table[code].first;
        } else if (code == table.size() && prev >= 0) {
            first = table[static_cast<std::size_t>(prev)].first;
        } else {
            return std::nullopt;
        }
        if (prev >= 0) {
            if (table.size() >= 4096) return std::nullopt;
            const Entry& p = table[static_cast<std::size_t>(prev)];
            table.push_back({prev, p.first, first, p.length + 1});
        }
        emit(static_cast<int>(code));
        prev = static_cast<int>(code);
        // Early change: widen one code before the table fills the width.
        const std::size_t next = table.size() + 1;
        width = next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
    }
    return std::nullopt;  // ran out of data before EOD
}

}  // namespace lorvane::test
