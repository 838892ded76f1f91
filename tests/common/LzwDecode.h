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
    std::vector<std::vector<std::uint8_t>> table;
    auto reset = [&] {
        table.assign(258, {});
        for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i)};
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
        std::vector<std::uint8_t> entry;
        if (code < table.size() && (code >= 258 || code < 256)) {
            entry = table[code];
        } else if (code == table.size() && prev >= 0) {
            entry = table[static_cast<std::size_t>(prev)];
            entry.push_back(entry[0]);
        } else {
            return std::nullopt;
        }
        if (prev >= 0) {
            if (table.size() >= 4096) return std::nullopt;
            auto added = table[static_cast<std::size_t>(prev)];
            added.push_back(entry[0]);
            table.push_back(std::move(added));
        }
        r.bytes.insert(r.bytes.end(), entry.begin(), entry.end());
        prev = static_cast<int>(code);
        // Early change: widen one code before the table fills the width.
        std::size_t next = table.size() + 1;
        width = next >= 4096 ? 12 : next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
    }
    return std::nullopt;  // ran out of data before EOD
}

}  // namespace lorvane::test
