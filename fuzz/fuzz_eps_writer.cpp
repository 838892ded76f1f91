// The EPS encoders: any byte string LZW-encodes to a stream that decodes back
// to it, and any small bitmap (options from the last byte) writes a document.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "../tests/common/LzwDecode.h"
#include "eps/Eps.h"
#include "support/OutputFile.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::span<const std::uint8_t> in(data, size);
        TLzwCompress lzw;
        lzw.LzwCompress(in);
        auto back = test::LzwDecode(lzw.Data());
        if (!back || back->bytes.size() != size || !std::equal(in.begin(), in.end(), back->bytes.begin()))
            std::abort();
    }

    if (size < 3) return 0;
    const std::uint8_t opts = data[size - 1];
    const int w = 1 + data[0] % 37, h = 1 + data[1] % 23;
    const TPixelFormat formats[] = {pf1bit, pf8bit, pf24bit, pf4bit};
    TBitmap bmp(w, h, formats[opts & 3]);
    std::size_t k = 2;
    for (int y = 0; y < h; ++y)
        for (std::size_t x = 0; x < bmp.RowBytes(); ++x) bmp.ScanLine(y)[x] = data[k++ % size];
    if (opts & 0x80) bmp.Palette().resize(data[2] % 3);
    TEpsGraphic eps((opts >> 2) & 15, static_cast<TRotate>((opts >> 6) & 1 ? (opts >> 5) & 3 : 0));
    std::string doc;
    TOutputFile file(&doc);
    const bool writable = bmp.PixelFormat() != pf4bit;
    if (eps.Output(file, bmp) != writable) std::abort();
    file.Commit();
    return 0;
}
