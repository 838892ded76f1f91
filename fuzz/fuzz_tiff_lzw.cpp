// Any bytes as one LZW strip: decoding stays inside both buffers.
#include <cstdint>
#include <vector>

#include "tiff/LZW_Module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    // The first two bytes choose the room for the output.
    const std::size_t room = (std::size_t{data[0]} << 8 | data[1]) * 4;
    std::vector<std::uint8_t> in(data + 2, data + size);  // exact size, so ASan sees any overread
    std::vector<std::uint8_t> out(room);
    static lorvane::TLZW lzw;
    auto r = lzw.DecodeLZW(in, out);
    if (r.written > room) __builtin_trap();
    return 0;
}
