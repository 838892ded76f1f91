#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "readers/Decoders.h"
#include "support/Error.h"
#include "support/Limits.h"
#include "support/OutputFile.h"
#include "support/Stream.h"

namespace lorvane {

namespace {

enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5, BI_ALPHABITFIELDS = 6 };

[[noreturn]] void Unsupported(ErrorCause cause, unsigned number) { throw EngineError(cause, std::to_string(number)); }

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    unsigned shift = 0, bits = 0;
    explicit Channel(std::uint32_t m = 0) : mask(m)
    {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (bits < 32 - shift && ((m >> (shift + bits)) & 1)) ++bits;
    }
    std::uint8_t operator()(std::uint32_t px) const
    {
        if (!bits) return 0;
        const std::uint64_t v = (px & mask) >> shift, max = (std::uint64_t{1} << bits) - 1;
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

// Run-length data of RLE8/RLE4 into an indexed bitmap, bottom-up rows. Runs
// and deltas that reach past the end of a row are cut there, so the column
// stays within 0..W however many of them a file holds.
void DecodeRle(ByteReader& in, TBitmap& bmp, bool four)
{
    const int W = bmp.Width(), H = bmp.Height();
    int x = 0, y = H - 1;
    auto put = [&](unsigned v) {
        std::uint8_t* row = bmp.ScanLine(y);
        const auto xs = static_cast<std::size_t>(x);
        if (four) row[xs >> 1] = static_cast<std::uint8_t>((xs & 1) ? (row[xs >> 1] & 0xF0) | (v & 15) : (row[xs >> 1] & 0x0F) | (v << 4));
        else row[xs] = static_cast<std::uint8_t>(v);
        ++x;
    };
    // Pixels of a run of n that still fit in the row.
    auto fitting = [&](unsigned n) { return std::min(n, static_cast<unsigned>(W - x)); };
    while (y >= 0) {
        const unsigned count = in.u8(), value = in.u8();
        if (count > 0) {
            const unsigned n = fitting(count);
            for (unsigned k = 0; k < n; ++k) put(four ? ((k & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        switch (value) {
        case 0: x = 0, --y; break;  // end of line
        case 1: return;             // end of bitmap
        case 2: {
            const unsigned dx = in.u8(), dy = in.u8();
            x += static_cast<int>(std::min(dx, static_cast<unsigned>(W - x))), y -= static_cast<int>(dy);
            break;
        }
        default: {
            // Absolute run of `value` pixels, padded to a 16-bit boundary.
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            auto raw = in.take(bytes);
            const unsigned n = fitting(value);
            for (unsigned k = 0; k < n; ++k) put(four ? ((k & 1) ? raw[k / 2] & 15 : raw[k / 2] >> 4) : raw[k]);
            if (bytes & 1) in.skip(1);
        }
        }
    }
}

}  // namespace

// File header (14 bytes): "BM", file size (4), reserved (4), pixel offset (4).
// Info header: size (4), then for the 12-byte core header width, height,
// planes, bit count (2 each); for 40 bytes and more width, height (signed 4
// each, a negative height runs top-down), planes, bit count (2 each),
// compression, image size, x/y resolution, colours used, colours important
// (4 each); bit masks follow the 40-byte header for BI_BITFIELDS and lie inside
// larger headers. The palette follows the info header (3 bytes an entry for
// the core header, 4 otherwise).
TBitmap LoadBmp(TStream& stream)
{
    std::vector<std::uint8_t> file = ReadRest(stream);
    ByteReader in(file);
    if (file.size() < 18 || file[0] != 'B' || file[1] != 'M') throw EngineError(ErrorCause::BmpNotBmp);
    in.skip(10);
    const std::uint32_t offBits = in.u32le();
    const std::uint32_t headerSize = in.u32le();
    std::int64_t width, height;
    unsigned bits;
    std::uint32_t compression = BI_RGB, colorsUsed = 0;
    std::uint32_t masks[3] = {};
    bool core = headerSize == 12;
    if (core) {
        width = in.u16le(), height = in.u16le();
        in.skip(2);
        bits = in.u16le();
    } else if (headerSize >= 40 && headerSize <= 1024) {
        width = static_cast<std::int32_t>(in.u32le());
        height = static_cast<std::int32_t>(in.u32le());
        in.skip(2);
        bits = in.u16le();
        compression = in.u32le();
        in.skip(12);
        colorsUsed = in.u32le();
        in.skip(4);
        const bool withMasks = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
        if (headerSize >= 52 || withMasks)
            for (auto& m : masks) m = in.u32le();
        std::size_t palette = 14 + headerSize;
        if (headerSize == 40 && withMasks) palette += compression == BI_ALPHABITFIELDS ? 16 : 12;
        in.seek(palette);
    } else {
        Unsupported(ErrorCause::BmpHeaderSize, headerSize);
    }
    if (compression == BI_JPEG || compression == BI_PNG)
        throw EngineError(ErrorCause::BmpEmbedded, compression == BI_JPEG ? "JPEG" : "PNG");
    if (compression > BI_ALPHABITFIELDS) Unsupported(ErrorCause::BmpCompression, compression);
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width < 0) throw EngineError(ErrorCause::BmpNegativeWidth);
    CheckImageSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    const int W = static_cast<int>(width), H = static_cast<int>(height);

    const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
    if ((compression == BI_RLE8 && bits != 8) || (compression == BI_RLE4 && bits != 4) || (rle && topDown))
        Unsupported(ErrorCause::BmpRunLengthBits, bits);
    const bool fields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
    if (fields && bits != 16 && bits != 32) Unsupported(ErrorCause::BmpBitFieldBits, bits);

    TPixelFormat pf;
    switch (bits) {
    case 1: pf = pf1bit; break;
    case 4: pf = pf4bit; break;
    case 8: pf = pf8bit; break;
    case 16: pf = pf15bit; break;
    case 24: pf = pf24bit; break;
    case 32: pf = pf32bit; break;
    default: Unsupported(ErrorCause::BmpBitCount, bits);
    }
    Channel r, g, b;
    bool generic = false;
    if (fields) {
        r = Channel(masks[0]), g = Channel(masks[1]), b = Channel(masks[2]);
        if (bits == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) pf = pf16bit;
        else if (bits == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) pf = pf15bit;
        else if (bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF) pf = pf32bit;
        else generic = true, pf = pf24bit;
    }

    std::vector<TPaletteEntry> palette;
    if (bits <= 8) {
        const std::size_t most = std::size_t{1} << bits;
        std::size_t n = colorsUsed && colorsUsed < most ? colorsUsed : most;
        const std::size_t entry = core ? 3 : 4;
        // Some writers declare fewer entries than fit before the pixels.
        n = std::min(n, (offBits > in.position() ? offBits - in.position() : 0) / entry);
        palette.resize(n);
        for (auto& e : palette) {
            auto p = in.take(entry);
            e = {p[2], p[1], p[0]};
        }
    }

    if (offBits > file.size()) throw EngineError(ErrorCause::Truncated);
    in.seek(offBits);
    TBitmap bmp(W, H, pf);
    if (bits <= 8) bmp.Palette() = palette;
    if (W == 0 || H == 0) return bmp;
    if (rle) {
        // A run of two bytes gives at most 255 pixels.
        CheckPlausible(bmp.ByteSize(), in.remaining(), 127.5);
        DecodeRle(in, bmp, bits == 4);
        return bmp;
    }
    const std::size_t stride = (static_cast<std::size_t>(W) * bits + 31) / 32 * 4;
    CheckPlausible(std::uint64_t{stride} * static_cast<std::uint64_t>(H), in.remaining(), 1.0);
    for (int row = 0; row < H; ++row) {
        auto src = in.take(stride);
        std::uint8_t* dst = bmp.ScanLine(topDown ? row : H - 1 - row);
        if (!generic) {
            std::copy_n(src.data(), bmp.RowBytes(), dst);
            continue;
        }
        for (int x = 0; x < W; ++x, dst += 3) {
            const std::uint8_t* p = src.data() + static_cast<std::size_t>(x) * (bits / 8);
            const std::uint32_t v = bits == 16 ? p[0] | (p[1] << 8) : p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
            dst[0] = b(v), dst[1] = g(v), dst[2] = r(v);
        }
    }
    return bmp;
}

void SaveBmp(const TBitmap& bitmap, TOutStream& stream)
{
    const int bits = TBitmap::BitsPerPixel(bitmap.PixelFormat());
    if (bits == 0 || bitmap.Empty()) throw EngineError(ErrorCause::BadPixelFormat, std::to_string(bitmap.PixelFormat()));
    const bool fields = bitmap.PixelFormat() == pf16bit;
    const std::size_t colors = bits <= 8 ? std::size_t{1} << bits : 0;
    const std::size_t stride = (static_cast<std::size_t>(bitmap.Width()) * bits + 31) / 32 * 4;
    const std::uint32_t offBits = static_cast<std::uint32_t>(14 + 40 + (fields ? 12 : 0) + 4 * colors);
    const std::uint64_t size = offBits + std::uint64_t{stride} * static_cast<std::uint64_t>(bitmap.Height());
    std::vector<std::uint8_t> h;
    auto u16 = [&](unsigned v) { h.push_back(static_cast<std::uint8_t>(v)), h.push_back(static_cast<std::uint8_t>(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    h.push_back('B'), h.push_back('M');
    u32(static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFF)));
    u32(0);
    u32(offBits);
    u32(40);
    u32(static_cast<std::uint32_t>(bitmap.Width()));
    u32(static_cast<std::uint32_t>(bitmap.Height()));
    u16(1);
    u16(static_cast<unsigned>(bits));
    u32(fields ? BI_BITFIELDS : BI_RGB);
    u32(0), u32(2835), u32(2835);
    u32(static_cast<std::uint32_t>(colors)), u32(0);
    if (fields) u32(0xF800), u32(0x07E0), u32(0x001F);
    for (std::size_t i = 0; i < colors; ++i) {
        const TPaletteEntry e = i < bitmap.Palette().size() ? bitmap.Palette()[i] : TPaletteEntry{};
        h.push_back(e.B), h.push_back(e.G), h.push_back(e.R), h.push_back(0);
    }
    stream.PutBytes(h.data(), h.size());
    std::vector<std::uint8_t> row(stride, 0);
    for (int y = bitmap.Height() - 1; y >= 0; --y) {
        std::copy_n(bitmap.ScanLine(y), bitmap.RowBytes(), row.begin());
        stream.PutBytes(row.data(), row.size());
    }
}

TBitmap LoadBmpFile(const std::string& path)
{
    TFileStream s(path);
    return LoadBmp(s);
}

}  // namespace lorvane
