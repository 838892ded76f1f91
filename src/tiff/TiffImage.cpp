#include "tiff/TiffImage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "support/Error.h"
#include "support/Limits.h"
#include "support/Stream.h"
#include "tiff/IFD_Module.h"
#include "tiff/LZW_Module.h"
#include "tiff/TiffSource.h"

namespace lorvane {

namespace {

// At best an LZW code of 12 bits stands for a string of some 4000 bytes.
constexpr double kLzwMaxRatio = 1400.0;

[[noreturn]] void Fail(ErrorCause reason, std::string arg1 = {}, std::string arg2 = {})
{
    throw EngineError(ErrorCause::TiffFailed, reason, std::move(arg1), std::move(arg2));
}

std::string CompressionName(unsigned c)
{
    struct Name {
        unsigned value;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {2, "CCITT RLE"}, {3, "CCITT Group 3"}, {4, "CCITT Group 4"}, {6, "old-style JPEG"},
        {7, "JPEG"}, {8, "Deflate"}, {32773, "PackBits"}, {32946, "Deflate"}, {34925, "LZMA"},
        {50000, "ZSTD"}, {50001, "WebP"},
    };
    std::string text = std::to_string(c);
    for (const auto& n : kNames)
        if (n.value == c) text += std::string(" (") + n.name + ")";
    return text;
}

// How one row of file samples becomes a row of the bitmap.
enum class Layout { Bilevel, Gray4, Gray8, Indexed, Rgb, Rgba };

// An SQLite BLOB opened read-only, as a stream.
class TBlobStream final : public TStream {
public:
    TBlobStream(const std::string& database, const std::string& table, const std::string& column, std::int64_t row)
    {
        if (sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Fail();
        // Table and column are passed as names, never spliced into SQL.
        if (sqlite3_blob_open(db_, "main", table.c_str(), column.c_str(), row, 0, &blob_) != SQLITE_OK) Fail();
        size_ = static_cast<std::uint64_t>(sqlite3_blob_bytes(blob_));
    }
    ~TBlobStream() override
    {
        if (blob_) sqlite3_blob_close(blob_);
        if (db_) sqlite3_close(db_);
    }
    std::size_t Read(void* buffer, std::size_t count) override
    {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, Remaining()));
        if (n && sqlite3_blob_read(blob_, buffer, static_cast<int>(n), static_cast<int>(position_)) != SQLITE_OK)
            throw EngineError(ErrorCause::BlobOpen, sqlite3_errmsg(db_));
        position_ += n;
        return n;
    }
    void Seek(std::uint64_t position) override { position_ = position; }
    std::uint64_t Position() const override { return position_; }
    std::uint64_t Size() const override { return size_; }

private:
    [[noreturn]] void Fail()
    {
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        if (blob_) sqlite3_blob_close(blob_);
        if (db_) sqlite3_close(db_);
        blob_ = nullptr, db_ = nullptr;
        throw EngineError(ErrorCause::BlobOpen, why);
    }
    sqlite3* db_ = nullptr;
    sqlite3_blob* blob_ = nullptr;
    std::uint64_t size_ = 0, position_ = 0;
};

}  // namespace

TTiffImage::TTiffImage() : TBitmap(0, 0, pf24bit) {}

void TTiffImage::LoadFromTifFileEx(const std::string& FileName)
{
    static_cast<TBitmap&>(*this) = TBitmap(1, 1, pf24bit);
    std::unique_ptr<TFileStream> file;
    try {
        file = std::make_unique<TFileStream>(FileName);
    } catch (const EngineError& e) {
        throw EngineError(ErrorCause::TiffFailed, e.arg2());  // the system's reason
    }
    TStreamSource src(*file);
    Load(src);
}

void TTiffImage::LoadFromTifFile(const std::string& FileName)
{
    static_cast<TBitmap&>(*this) = TBitmap(1, 1, pf24bit);
    std::vector<std::uint8_t> image;
    try {
        TFileStream file(FileName);
        image = ReadRest(file);
    } catch (const EngineError& e) {
        throw EngineError(ErrorCause::TiffFailed, e.arg2());
    }
    TMemorySource src(image);
    Load(src);
}

void TTiffImage::LoadTiffFromStream(TStream& TiffStream)
{
    static_cast<TBitmap&>(*this) = TBitmap(1, 1, pf24bit);
    TStreamSource src(TiffStream);
    Load(src);
}

void TTiffImage::LoadTiffFromBLOB(const std::string& Database, const std::string& Table, const std::string& Column,
                                  std::int64_t RowId)
{
    static_cast<TBitmap&>(*this) = TBitmap(1, 1, pf24bit);
    std::unique_ptr<TBlobStream> blob;
    try {
        blob = std::make_unique<TBlobStream>(Database, Table, Column, RowId);
    } catch (const EngineError& e) {
        throw EngineError(ErrorCause::TiffFailed, ErrorCause::BlobOpen, e.arg1());
    }
    LoadTiffFromStream(*blob);
}

void TTiffImage::Load(TTiffSource& source)
{
    try {
        const TIFD IFD = TIFD::Parse(source);
        const unsigned bpp = IFD.BitsPerPixel, PI = IFD.PhotometricInterpretation;
        const std::string bppText = std::to_string(bpp), piText = std::to_string(PI);

        if (IFD.Compression != 1 && IFD.Compression != 5) Fail(ErrorCause::TiffCompression, CompressionName(IFD.Compression));
        // Which depths and colour models are read, and as what.
        const bool oneSample = IFD.SamplesPerPixel == 1;
        const bool bytes = IFD.BitsPerSample == 8;
        Layout layout;
        if (bpp == 1 && oneSample) layout = PI == 3 ? Layout::Indexed : Layout::Bilevel;
        else if (bpp == 4 && oneSample) layout = PI == 3 ? Layout::Indexed : Layout::Gray4;
        else if (bpp == 8 && oneSample) layout = PI == 3 ? Layout::Indexed : Layout::Gray8;
        else if (bpp == 24 && bytes) layout = Layout::Rgb;
        else if (bpp == 32 && bytes) layout = Layout::Rgba;
        else Fail(ErrorCause::TiffBitDepth, bppText);
        if ((layout == Layout::Gray4 || layout == Layout::Gray8) && PI > 1)
            Fail(ErrorCause::TiffPhotometric, piText, bppText);
        // Separated (CMYK), YCbCr and CIELab samples are not red, green, blue.
        if ((layout == Layout::Rgb || layout == Layout::Rgba) && (PI == 5 || PI == 6 || (PI >= 8 && PI <= 10)))
            Fail(ErrorCause::TiffPhotometric, piText, bppText);
        if (layout == Layout::Indexed && IFD.VirtualPalette.size() < 3 * (std::size_t{1} << bpp))
            Fail(ErrorCause::TiffColorMap);

        CheckImageSize(IFD.Width, IFD.Lenght);
        const int W = static_cast<int>(IFD.Width), H = static_cast<int>(IFD.Lenght);
        if (W == 0 || H == 0) {
            static_cast<TBitmap&>(*this) = TBitmap(W, H, pf24bit);
            return;
        }
        if (IFD.RowsPerStrip == 0) Fail(ErrorCause::TiffRowsPerStrip);
        const std::size_t rps = std::min<std::uint32_t>(IFD.RowsPerStrip, IFD.Lenght);
        const std::size_t strips = (static_cast<std::size_t>(H) + rps - 1) / rps;
        if (IFD.StripeCount != strips) Fail(ErrorCause::TiffStrips);
        const std::size_t R = (static_cast<std::size_t>(W) * bpp + 7) / 8;

        // Data that cannot be in the file is refused before anything is allocated.
        const std::uint64_t fileSize = source.Size();
        std::vector<std::uint32_t> counts(strips);
        std::uint64_t compressed = 0;
        for (std::size_t i = 0; i < strips; ++i) {
            const std::uint64_t off = IFD.OffSets[i];
            if (off > fileSize) Fail(ErrorCause::Truncated);
            counts[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(IFD.ByteCounts[i], fileSize - off));
            compressed += counts[i];
        }
        const std::uint64_t decoded = std::uint64_t{R} * static_cast<std::uint64_t>(H);
        if (IFD.Compression == 1) CheckPlausible(decoded, fileSize, 1.0);
        else CheckPlausible(decoded, compressed, kLzwMaxRatio);

        TPixelFormat pf = layout == Layout::Bilevel ? pf1bit
                          : layout == Layout::Gray4 ? pf4bit
                          : layout == Layout::Gray8 ? pf8bit
                                                    : pf24bit;
        TBitmap bmp(W, H, pf);
        auto& pal = bmp.Palette();
        if (layout == Layout::Bilevel) {
            // Stored bits are the file's inverted; the palette keeps the colours.
            pal = PI == 0 ? std::vector<TPaletteEntry>{{0, 0, 0}, {255, 255, 255}}
                          : std::vector<TPaletteEntry>{{255, 255, 255}, {0, 0, 0}};
        } else if (layout == Layout::Gray4) {
            pal.resize(16);
            for (int i = 0; i < 16; ++i) pal[i] = {static_cast<std::uint8_t>(17 * i), static_cast<std::uint8_t>(17 * i), static_cast<std::uint8_t>(17 * i)};
        } else if (layout == Layout::Gray8) {
            pal.resize(256);
            for (int i = 0; i < 256; ++i) {
                auto g = static_cast<std::uint8_t>(PI == 0 ? 255 - i : i);
                pal[i] = {g, g, g};
            }
        }
        std::vector<TPaletteEntry> colors;
        if (layout == Layout::Indexed) {
            colors.resize(std::size_t{1} << bpp);
            for (std::size_t i = 0; i < colors.size(); ++i)
                colors[i] = {IFD.GetColor(static_cast<std::uint16_t>(i), 0), IFD.GetColor(static_cast<std::uint16_t>(i), 1),
                             IFD.GetColor(static_cast<std::uint16_t>(i), 2)};
        }

        TLZW lzw;
        std::vector<std::uint8_t> strip, packed;
        int y = 0;
        for (std::size_t i = 0; i < strips; ++i) {
            const std::size_t rows = std::min<std::size_t>(rps, static_cast<std::size_t>(H - y));
            strip.resize(rows * R);
            if (IFD.Compression == 1) {
                source.ReadAt(IFD.OffSets[i], strip.data(), strip.size());
            } else {
                std::span<const std::uint8_t> in = source.View(IFD.OffSets[i], counts[i]);
                if (in.size() != counts[i]) {
                    packed.resize(counts[i]);
                    source.ReadAt(IFD.OffSets[i], packed.data(), packed.size());
                    in = packed;
                }
                TLZW::TResult res = lzw.DecodeLZW(in, strip);
                if (res.damaged || res.written < strip.size()) Fail(ErrorCause::TiffLzw);
            }
            const std::size_t sampleBytes = layout == Layout::Rgb ? 3 : layout == Layout::Rgba ? 4 : 1;
            for (std::size_t r = 0; r < rows; ++r, ++y) {
                std::uint8_t* row = strip.data() + r * R;
                if (IFD.Compression == 5 && IFD.Prediction && (bpp == 8 || bpp == 24 || bpp == 32)) {
                    for (std::size_t k = sampleBytes; k < static_cast<std::size_t>(W) * sampleBytes; ++k)
                        row[k] = static_cast<std::uint8_t>(row[k] + row[k - sampleBytes]);
                }
                std::uint8_t* dst = bmp.ScanLine(y);
                switch (layout) {
                case Layout::Bilevel:
                    for (std::size_t k = 0; k < R; ++k) dst[k] = static_cast<std::uint8_t>(~row[k]);
                    break;
                case Layout::Gray4:
                    for (std::size_t k = 0; k < R; ++k) dst[k] = PI == 0 ? static_cast<std::uint8_t>(~row[k]) : row[k];
                    if (W % 2) dst[R - 1] &= 0xF0;
                    break;
                case Layout::Gray8: std::copy_n(row, R, dst); break;
                case Layout::Indexed:
                    for (int x = 0; x < W; ++x) {
                        const auto xs = static_cast<std::size_t>(x);
                        unsigned v = bpp == 8 ? row[xs]
                                     : bpp == 4 ? ((xs & 1) ? row[xs >> 1] & 15 : row[xs >> 1] >> 4)
                                                : (row[xs >> 3] >> (7 - (xs & 7))) & 1;
                        const TPaletteEntry c = colors[v];
                        dst[3 * xs] = c.B, dst[3 * xs + 1] = c.G, dst[3 * xs + 2] = c.R;
                    }
                    break;
                case Layout::Rgb:
                case Layout::Rgba:
                    for (int x = 0; x < W; ++x, row += sampleBytes, dst += 3) dst[0] = row[2], dst[1] = row[1], dst[2] = row[0];
                    break;
                }
            }
        }
        static_cast<TBitmap&>(*this) = std::move(bmp);
    } catch (const EngineError& e) {
        if (e.cause() == ErrorCause::TiffFailed) throw;
        // Reads past the end, sizes over the limits: the loader's failure with that reason.
        throw EngineError(ErrorCause::TiffFailed, e.cause(), e.arg1(), e.arg2());
    }
}

}  // namespace lorvane
