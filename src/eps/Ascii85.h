// One ASCII85 group, the one encoding the writer emits and the tests check.
#pragma once

#include <cstdint>

namespace lorvane {

// Writes the text of one group of four bytes to out (room for 5) and returns
// its length: "z" for four zero bytes, else count + 1 characters where count
// (1 to 4) bytes are real and the rest are zero.
inline int EncodeAscii85Group(const std::uint8_t g[4], int count, char* out)
{
    const std::uint32_t v = (std::uint32_t{g[0]} << 24) | (std::uint32_t{g[1]} << 16) |
                            (std::uint32_t{g[2]} << 8) | g[3];
    if (v == 0 && count == 4) {
        out[0] = 'z';
        return 1;
    }
    // Two short chains of divisions instead of one of five.
    const std::uint32_t hi = v / 614125u, lo = v % 614125u;
    const std::uint32_t mid = lo % 7225u;
    out[0] = static_cast<char>(hi / 85u + 33);
    out[1] = static_cast<char>(hi % 85u + 33);
    out[2] = static_cast<char>(lo / 7225u + 33);
    out[3] = static_cast<char>(mid / 85u + 33);
    out[4] = static_cast<char>(mid % 85u + 33);
    return count >= 4 ? 5 : (count < 0 ? 0 : count) + 1;
}

}  // namespace lorvane
