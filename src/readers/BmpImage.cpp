#include "readers/BmpImage.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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

// File header (14 bytes): "BM", file size (4), reserved (4), pixel offset (4).
// Info header: size (4), then for the 12-byte core header width, height,
// planes, bit count (2 each); for 40 bytes and more width, height (signed 4
// each, a negative height runs top-down), planes, bit count (2 each),
// compression, image size, x/y resolution, colours used, colours important
// (4 each); bit masks follow the 40-byte header for BI_BITFIELDS and lie inside
// larger headers. The palette follows the info header (3 bytes an entry for
// the core header, 4 otherwise).
//
// Reads the header in the constructor, then the rows one at a time in the
// order the file stores them, so neither the file nor the picture need be
// held whole.
class TBmpDecoder {
public:
    explicit TBmpDecoder(TStream& stream);

    int Width() const { return W_; }
    int Height() const { return H_; }
    TPixelFormat Format() const { return pf_; }
    // Only for 1, 4 and 8 bits; as many entries as the file holds.
    const std::vector<TPaletteEntry>& Palette() const { return palette_; }
    bool Indexed() const { return bits_ <= 8; }
    // Stored row 0 is the bottom row, unless the file runs top-down.
    bool TopDown() const { return topDown_; }
    bool RunLength() const { return rle_; }

    // Stored row k in the layout of Format(). Run-length rows come in
    // order only (k = 0, 1, 2, ...); uncompressed ones in any order.
    void ReadStoredRow(int k, std::uint8_t* dst);

private:
    // The fields as stored, before any is judged.
    struct Header {
        std::uint32_t headerSize = 0;
        std::int64_t width = 0, height = 0;
        std::uint32_t compression = BI_RGB, colorsUsed = 0;
        std::uint32_t masks[3] = {};
        bool core = false;  // the 12-byte header: 16-bit sizes, 3-byte palette entries
    };
    Header ReadHeader(ByteReader& in, std::uint64_t size);
    void CheckHeader(const Header& h);
    void ReadPalette(ByteReader& in, const Header& h);
    void PrepareRows(std::uint64_t size);
    void RunLengthRow(int k, std::uint8_t* dst);
    void Step();

    TStream& stream_;
    std::uint64_t base_;  // where the file starts in the stream
    std::uint32_t offBits_ = 0;
    int W_ = 0, H_ = 0;
    unsigned bits_ = 0;
    TPixelFormat pf_ = pfDevice;
    bool topDown_ = false, rle_ = false, generic_ = false;
    Channel r_, g_, b_;
    std::vector<TPaletteEntry> palette_;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> raw_;  // one stored row as the file has it

    // Run-length data: where the decoder is. Runs and deltas that reach past
    // the end of a row are cut there, so the column stays within 0..W
    // however many of them a file holds.
    std::unique_ptr<TStreamReader> in_;
    int x_ = 0;
    int at_ = 0;  // the stored row the data is at; the rows below it are complete
    bool ended_ = false;
    std::vector<std::uint8_t> row_;  // row at_ as decoded so far
};

TBmpDecoder::TBmpDecoder(TStream& stream) : stream_(stream), base_(stream.Position())
{
    const std::uint64_t size = stream.Remaining();
    // All the header and palette fields lie in the first 2 KiB.
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, 4096)));
    stream.ReadExact(head.data(), head.size());
    ByteReader in(head);
    const Header h = ReadHeader(in, size);
    CheckHeader(h);
    ReadPalette(in, h);
    PrepareRows(size);
}

// Leaves `in` at the palette.
TBmpDecoder::Header TBmpDecoder::ReadHeader(ByteReader& in, std::uint64_t size)
{
    if (size < 18 || in.u8() != 'B' || in.u8() != 'M') throw EngineError(ErrorCause::BmpNotBmp);
    Header h;
    in.skip(8);  // file size, reserved
    offBits_ = in.u32le();
    h.headerSize = in.u32le();
    h.core = h.headerSize == 12;
    if (h.core) {
        h.width = in.u16le(), h.height = in.u16le();
        in.skip(2);
        bits_ = in.u16le();
    } else if (h.headerSize >= 40 && h.headerSize <= 1024) {
        h.width = static_cast<std::int32_t>(in.u32le());
        h.height = static_cast<std::int32_t>(in.u32le());
        in.skip(2);
        bits_ = in.u16le();
        h.compression = in.u32le();
        in.skip(12);
        h.colorsUsed = in.u32le();
        in.skip(4);
        const bool withMasks = h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS;
        if (h.headerSize >= 52 || withMasks)
            for (auto& m : h.masks) m = in.u32le();
        std::size_t palette = 14 + h.headerSize;
        if (h.headerSize == 40 && withMasks) palette += h.compression == BI_ALPHABITFIELDS ? 16 : 12;
        in.seek(palette);
    } else {
        Unsupported(ErrorCause::BmpHeaderSize, h.headerSize);
    }
    return h;
}

// What this reader reads, and the picture's size against the limits, before
// anything is allocated; sets the size, the order of the rows and the format.
void TBmpDecoder::CheckHeader(const Header& h)
{
    const std::uint32_t compression = h.compression;
    if (compression == BI_JPEG || compression == BI_PNG)
        throw EngineError(ErrorCause::BmpEmbedded, compression == BI_JPEG ? "JPEG" : "PNG");
    if (compression > BI_ALPHABITFIELDS) Unsupported(ErrorCause::BmpCompression, compression);
    std::int64_t height = h.height;
    topDown_ = height < 0;
    if (topDown_) height = -height;
    if (h.width < 0) throw EngineError(ErrorCause::BmpNegativeWidth);
    CheckImageSize(static_cast<std::uint64_t>(h.width), static_cast<std::uint64_t>(height));
    W_ = static_cast<int>(h.width), H_ = static_cast<int>(height);

    rle_ = compression == BI_RLE8 || compression == BI_RLE4;
    if ((compression == BI_RLE8 && bits_ != 8) || (compression == BI_RLE4 && bits_ != 4) || (rle_ && topDown_))
        Unsupported(ErrorCause::BmpRunLengthBits, bits_);
    const bool fields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
    if (fields && bits_ != 16 && bits_ != 32) Unsupported(ErrorCause::BmpBitFieldBits, bits_);

    switch (bits_) {
    case 1: pf_ = pf1bit; break;
    case 4: pf_ = pf4bit; break;
    case 8: pf_ = pf8bit; break;
    case 16: pf_ = pf15bit; break;
    case 24: pf_ = pf24bit; break;
    case 32: pf_ = pf32bit; break;
    default: Unsupported(ErrorCause::BmpBitCount, bits_);
    }
    if (fields) {
        const auto& m = h.masks;
        r_ = Channel(m[0]), g_ = Channel(m[1]), b_ = Channel(m[2]);
        if (bits_ == 16 && m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F) pf_ = pf16bit;
        else if (bits_ == 16 && m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F) pf_ = pf15bit;
        else if (bits_ == 32 && m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF) pf_ = pf32bit;
        else generic_ = true, pf_ = pf24bit;
    }
}

void TBmpDecoder::ReadPalette(ByteReader& in, const Header& h)
{
    palette_.clear();
    if (bits_ > 8) return;
    const std::size_t most = std::size_t{1} << bits_;
    std::size_t n = h.colorsUsed && h.colorsUsed < most ? h.colorsUsed : most;
    const std::size_t entry = h.core ? 3 : 4;
    // Some writers declare fewer entries than fit before the pixels.
    n = std::min(n, (offBits_ > in.position() ? offBits_ - in.position() : 0) / entry);
    palette_.resize(n);
    for (auto& e : palette_) {
        auto p = in.take(entry);
        e = {p[2], p[1], p[0]};
    }
}

// Pixels that cannot be in the file are refused before the row buffers are made.
void TBmpDecoder::PrepareRows(std::uint64_t size)
{
    if (offBits_ > size) throw EngineError(ErrorCause::Truncated);
    if (W_ == 0 || H_ == 0) return;
    const std::uint64_t remaining = size - offBits_;
    if (rle_) {
        // A run of two bytes gives at most 255 pixels.
        CheckPlausible(std::uint64_t{TBitmap::RowBytesFor(W_, pf_)} * static_cast<std::uint64_t>(H_), remaining, 127.5);
        stream_.Seek(base_ + offBits_);
        in_ = std::make_unique<TStreamReader>(stream_);
        row_.assign(TBitmap::RowBytesFor(W_, pf_), 0);
        return;
    }
    stride_ = (static_cast<std::size_t>(W_) * bits_ + 31) / 32 * 4;
    CheckPlausible(std::uint64_t{stride_} * static_cast<std::uint64_t>(H_), remaining, 1.0);
    raw_.resize(stride_);
}

void TBmpDecoder::ReadStoredRow(int k, std::uint8_t* dst)
{
    if (rle_) {
        RunLengthRow(k, dst);
        return;
    }
    const std::uint64_t at = base_ + offBits_ + std::uint64_t{stride_} * static_cast<std::uint64_t>(k);
    if (stream_.Position() != at) stream_.Seek(at);
    stream_.ReadExact(raw_.data(), stride_);
    if (!generic_) {
        std::copy_n(raw_.data(), TBitmap::RowBytesFor(W_, pf_), dst);
        return;
    }
    for (int x = 0; x < W_; ++x, dst += 3) {
        const std::uint8_t* p = raw_.data() + static_cast<std::size_t>(x) * (bits_ / 8);
        const std::uint32_t v = bits_ == 16 ? p[0] | (p[1] << 8) : p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
        dst[0] = b_(v), dst[1] = g_(v), dst[2] = r_(v);
    }
}

// Run-length data runs bottom row first, as the rows are asked for: row k is
// complete once the data moves past it (or ends); rows a delta or the end of
// the data skips stay 0.
void TBmpDecoder::RunLengthRow(int k, std::uint8_t* dst)
{
    const std::size_t n = row_.size();
    if (k != at_) {
        std::fill_n(dst, n, std::uint8_t{0});
        return;
    }
    while (!ended_ && at_ == k) Step();
    std::copy_n(row_.data(), n, dst);
    std::fill_n(row_.data(), n, std::uint8_t{0});
}

// One command of RLE8/RLE4 data.
void TBmpDecoder::Step()
{
    TStreamReader& in = *in_;
    const bool four = bits_ == 4;
    auto put = [&](unsigned v) {
        const auto xs = static_cast<std::size_t>(x_);
        std::uint8_t* row = row_.data();
        if (four) row[xs >> 1] = static_cast<std::uint8_t>((xs & 1) ? (row[xs >> 1] & 0xF0) | (v & 15) : (row[xs >> 1] & 0x0F) | (v << 4));
        else row[xs] = static_cast<std::uint8_t>(v);
        ++x_;
    };
    // Pixels of a run of n that still fit in the row.
    auto fitting = [&](unsigned n) { return std::min(n, static_cast<unsigned>(W_ - x_)); };
    const unsigned count = in.u8(), value = in.u8();
    if (count > 0) {
        const unsigned n = fitting(count);
        for (unsigned k = 0; k < n; ++k) put(four ? ((k & 1) ? value & 15 : value >> 4) : value);
        return;
    }
    switch (value) {
    case 0: x_ = 0, ++at_; break;  // end of line
    case 1: ended_ = true; break;  // end of bitmap
    case 2: {
        const unsigned dx = in.u8(), dy = in.u8();
        x_ += static_cast<int>(std::min(dx, static_cast<unsigned>(W_ - x_))), at_ += static_cast<int>(dy);
        break;
    }
    default: {
        // Absolute run of `value` pixels, padded to a 16-bit boundary.
        const std::size_t bytes = four ? (value + 1) / 2 : value;
        std::uint8_t raw[255];
        in.Read(raw, bytes);
        const unsigned n = fitting(value);
        for (unsigned k = 0; k < n; ++k) put(four ? ((k & 1) ? raw[k / 2] & 15 : raw[k / 2] >> 4) : raw[k]);
        if (bytes & 1) in.u8();
    }
    }
}

// The rows of a file, bottom row first.
class TBmpRows final : public TRowSource {
public:
    explicit TBmpRows(const std::string& path) : file_(path), decoder_(file_)
    {
        row_.resize(TBitmap::RowBytesFor(decoder_.Width(), decoder_.Format()));
    }
    int Width() const override { return decoder_.Width(); }
    int Height() const override { return decoder_.Height(); }
    TPixelFormat PixelFormat() const override { return decoder_.Format(); }
    const std::vector<TPaletteEntry>& Palette() const override { return decoder_.Palette(); }
    const std::uint8_t* NextRowUp() override
    {
        // A top-down file is uncompressed: its rows are read from the end.
        const int k = decoder_.TopDown() ? decoder_.Height() - 1 - next_ : next_;
        ++next_;
        decoder_.ReadStoredRow(k, row_.data());
        return row_.data();
    }

private:
    TFileStream file_;
    TBmpDecoder decoder_;
    std::vector<std::uint8_t> row_;
    int next_ = 0;
};

}  // namespace

TBitmap LoadBmp(TStream& stream)
{
    TBmpDecoder decoder(stream);
    const int W = decoder.Width(), H = decoder.Height();
    TBitmap bmp(W, H, decoder.Format());
    if (decoder.Indexed()) bmp.Palette() = decoder.Palette();
    for (int k = 0; k < H && W > 0; ++k) decoder.ReadStoredRow(k, bmp.ScanLine(decoder.TopDown() ? k : H - 1 - k));
    return bmp;
}

std::unique_ptr<TRowSource> OpenBmpRows(const std::string& path) { return std::make_unique<TBmpRows>(path); }

void SaveBmp(const TBitmap& bitmap, TOutStream& stream)
{
    const int bits = TBitmap::BitsPerPixel(bitmap.PixelFormat());
    if (bits == 0 || bitmap.Empty()) throw EngineError(ErrorCause::BadPixelFormat, std::to_string(bitmap.PixelFormat()));
    const bool fields = bitmap.PixelFormat() == pf16bit;
    const std::size_t colors = bits <= 8 ? std::size_t{1} << bits : 0;
    const std::size_t stride = (static_cast<std::size_t>(bitmap.Width()) * bits + 31) / 32 * 4;
    const std::uint32_t offBits = static_cast<std::uint32_t>(14 + 40 + (fields ? 12 : 0) + 4 * colors);
    const std::uint64_t size = offBits + std::uint64_t{stride} * static_cast<std::uint64_t>(bitmap.Height());
    ByteWriter h;
    h.u8('B'), h.u8('M');
    h.u32(static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFF)));
    h.u32(0);
    h.u32(offBits);
    h.u32(40);
    h.u32(static_cast<std::uint32_t>(bitmap.Width()));
    h.u32(static_cast<std::uint32_t>(bitmap.Height()));
    h.u16(1);
    h.u16(static_cast<std::uint16_t>(bits));
    h.u32(fields ? BI_BITFIELDS : BI_RGB);
    h.u32(0);  // image size: may be 0 when uncompressed
    h.u32(2835), h.u32(2835);  // 72 dpi, in pixels per metre
    h.u32(static_cast<std::uint32_t>(colors)), h.u32(0);
    if (fields) h.u32(0xF800), h.u32(0x07E0), h.u32(0x001F);
    for (std::size_t i = 0; i < colors; ++i) {
        const TPaletteEntry e = i < bitmap.Palette().size() ? bitmap.Palette()[i] : TPaletteEntry{};
        h.u8(e.B), h.u8(e.G), h.u8(e.R), h.u8(0);
    }
    h.writeTo(stream);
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
