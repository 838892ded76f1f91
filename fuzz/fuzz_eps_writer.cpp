// The EPS encoders: any byte string LZW-encodes to a stream that decodes back
// to it, and any small bitmap (options from the last byte) writes a document.
// The decoder is the TIFF reader's: TIFF's LZW is PostScript's with
// EarlyChange 1, and it was written apart from the encoder.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "eps/Eps.h"
#include "support/OutputFile.h"
#include "tiff/LZW_Module.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::span<const std::uint8_t> in(data, size);
        TLzwCompress lzw;
        lzw.LzwCompress(in);
        // One byte more than went in, so a stream that decodes too long shows.
        std::vector<std::uint8_t> back(size + 1);
        static TLZW decoder;
        const TLZW::TResult r = decoder.DecodeLZW(lzw.Data(), back);
        if (r.damaged || r.written != size || !std::equal(in.begin(), in.end(), back.begin())) std::abort();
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
