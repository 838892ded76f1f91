#include "tiff/TiffImage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "support/Error.h"
#include "support/Limits.h"
#include "support/OutputFile.h"
#include "support/Stream.h"
#include "tiff/IFD_Module.h"
#include "tiff/LZW_Module.h"
#include "tiff/TiffLibrary.h"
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
        {2, "CCITT RLE"}, {3, "CCITT Group 3"}, {4, "CCITT Group 4"}, {6, "OJPEG"},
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
        std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(SQLITE_NOMEM);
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
        LoadOwn(source);
    } catch (const EngineError& e) {
        if (!FLibraryFallback || !IsUnsupportedTiff(e)) throw;
        static_cast<TBitmap&>(*this) = ReadTiffThroughLibrary(source);
    }
}

void TTiffImage::LoadOwn(TTiffSource& source)
{
    try {
        const TIFD IFD = TIFD::Parse(source);
        const unsigned bpp = IFD.BitsPerPixel, PI = IFD.PhotometricInterpretation;
        const std::string bppText = std::to_string(bpp), piText = std::to_string(PI);

        if (IFD.Compression != 1 && IFD.Compression != 5) Fail(ErrorCause::TiffCompression, CompressionName(IFD.Compression));
        // Bits stored least significant first, and colour planes one after
        // the other, would come out as a wrong picture here.
        if (IFD.FillOrder == 2) Fail(ErrorCause::TiffFillOrder, "2");
        if (IFD.PlanarConfiguration == 2 && IFD.SamplesPerPixel > 1) Fail(ErrorCause::TiffPlanar);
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

namespace {

bool Gray(const TPaletteEntry& e) { return e.R == e.G && e.G == e.B; }

// The picture in a form the writer stores: 1-bit with its bits meaning
// black, 4- and 8-bit gray indexes equal to their grey level (17 * i for 4
// bits), or 24 bits. Colour palettes become RGB, so no colour is lost.
TBitmap WritableCopy(const TBitmap& image)
{
    TBitmap b = image;
    const auto& pal = b.Palette();
    auto entry = [&](std::size_t i) { return i < pal.size() ? pal[i] : TPaletteEntry{}; };
    switch (b.PixelFormat()) {
    case pf1bit: {
        // Stored 1 = black (WhiteIsZero): each palette entry to its nearer of the two.
        const bool dark0 = entry(0).R + entry(0).G + entry(0).B < 383, dark1 = entry(1).R + entry(1).G + entry(1).B < 383;
        for (int y = 0; y < b.Height(); ++y)
            for (std::size_t k = 0; k < b.RowBytes(); ++k) {
                std::uint8_t& v = b.ScanLine(y)[k];
                v = static_cast<std::uint8_t>((dark1 ? v : 0) | (dark0 ? ~v : 0));
            }
        b.Palette() = {{255, 255, 255}, {0, 0, 0}};
        return b;
    }
    case pf4bit: {
        bool steps = true;
        for (std::size_t i = 0; i < 16; ++i) steps = steps && Gray(entry(i)) && entry(i).R % 17 == 0;
        if (!steps) {
            b.SetPixelFormat(pf8bit);
            return WritableCopy(b);
        }
        for (int y = 0; y < b.Height(); ++y)
            for (std::size_t k = 0; k < b.RowBytes(); ++k) {
                std::uint8_t& v = b.ScanLine(y)[k];
                v = static_cast<std::uint8_t>((entry(v >> 4).R / 17) << 4 | (entry(v & 15).R / 17));
            }
        return b;
    }
    case pf8bit: {
        bool gray = true;
        for (std::size_t i = 0; i < 256; ++i) gray = gray && Gray(entry(i));
        if (!gray) {
            b.SetPixelFormat(pf24bit);
            return b;
        }
        for (int y = 0; y < b.Height(); ++y)
            for (std::size_t k = 0; k < b.RowBytes(); ++k) b.ScanLine(y)[k] = entry(b.ScanLine(y)[k]).R;
        return b;
    }
    case pf24bit: return b;
    default: b.SetPixelFormat(pf24bit); return b;
    }
}

void Put16(std::uint8_t* p, unsigned v) { p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8); }
void Put32(std::uint8_t* p, std::uint32_t v) { Put16(p, v & 0xFFFF), Put16(p + 2, v >> 16); }

}  // namespace

void TTiffImage::Save(TOutStream& out, bool compress, int smooth) const
{
    if (Empty()) throw EngineError(ErrorCause::TiffSaveFailed, ErrorCause::TiffEmptyBitmap);
    if (Width() > 65535 || Height() > 65535)
        throw EngineError(ErrorCause::TiffSaveFailed, ErrorCause::ImageSize,
                          std::to_string(Width()) + " x " + std::to_string(Height()));
    TBitmap converted;
    const TBitmap& src = PixelFormat() == pf24bit ? static_cast<const TBitmap&>(*this) : (converted = WritableCopy(*this));
    TIFD ifd = TIFD::WriteCreate(src, compress);
    const std::uint32_t N = ifd.StripeCount;

    // Header, 14 entries, no next directory, then (several strips) the tables.
    auto writeDirectory = [&] {
        std::uint8_t d[182] = {'I', 'I', 42, 0, 8, 0, 0, 0};
        Put16(d + 8, static_cast<unsigned>(ifd.PTags.size()));
        for (std::size_t i = 0; i < ifd.PTags.size(); ++i) {
            std::uint8_t* e = d + 10 + 12 * i;
            const TTag& t = ifd.PTags[i];
            Put16(e, t.TagType), Put16(e + 2, t.DataType), Put32(e + 4, t.DataLength);
            if (t.DataType == 3 && t.DataLength == 1) Put16(e + 8, t.DataOrPointer), Put16(e + 10, 0);
            else Put32(e + 8, t.DataOrPointer);
        }
        out.SeekTo(0);
        out.PutBytes(d, sizeof d);
        if (N > 1) {
            std::vector<std::uint8_t> tables(8 * std::size_t{N});
            for (std::uint32_t i = 0; i < N; ++i) Put32(&tables[4 * i], ifd.OffSets[i]), Put32(&tables[4 * (N + i)], ifd.ByteCounts[i]);
            out.PutBytes(tables.data(), tables.size());
        }
    };
    writeDirectory();

    const std::size_t R = (static_cast<std::size_t>(src.Width()) * ifd.BitsPerPixel + 7) / 8;
    const bool rgb = ifd.BitsPerPixel == 24;
    std::vector<std::uint8_t> strip, packed;
    int y = 0;
    for (std::uint32_t i = 0; i < N; ++i) {
        const std::size_t rows = std::min<std::size_t>(ifd.RowsPerStrip, static_cast<std::size_t>(src.Height() - y));
        strip.assign(rows * R, 0);
        for (std::size_t r = 0; r < rows; ++r, ++y) {
            std::uint8_t* dst = strip.data() + r * R;
            const std::uint8_t* row = src.ScanLine(y);
            if (rgb)
                for (std::size_t k = 0; k < R; k += 3) dst[k] = row[k + 2], dst[k + 1] = row[k + 1], dst[k + 2] = row[k];
            else
                std::copy_n(row, R, dst);
        }
        out.SeekTo(ifd.OffSets[i]);
        if (!compress) {
            out.PutBytes(strip.data(), strip.size());
            continue;
        }
        TLZW lzw;
        packed.resize(TLZW::MaxEncodedSize(strip.size()));
        const std::size_t n = smooth > 0 ? lzw.SmoothEncodeLZW(strip, packed, smooth) : lzw.EncodeLZW(strip, packed);
        ifd.ByteCounts[i] = static_cast<std::uint32_t>(n);
        out.PutBytes(packed.data(), n);
        // Strips start on even offsets.
        if (n % 2) {
            const std::uint8_t pad = 0;
            out.PutBytes(&pad, 1);
        }
        if (i + 1 < N) ifd.OffSets[i + 1] = ifd.OffSets[i] + static_cast<std::uint32_t>(n + n % 2);
    }
    if (compress) {
        const std::uint64_t end = out.Tell();
        ifd.PTags[11].DataOrPointer = N > 1 ? ifd.PTags[11].DataOrPointer : ifd.ByteCounts[0];
        writeDirectory();
        out.SeekTo(end);
    }
}

void TTiffImage::SaveTiffToStream(TOutStream& TiffStream, bool Compressing)
{
    try {
        Save(TiffStream, Compressing, 0);
    } catch (const EngineError& e) {
        if (e.cause() == ErrorCause::TiffSaveFailed) throw;
        throw EngineError(ErrorCause::TiffSaveFailed, e.cause(), e.arg1(), e.arg2());
    }
}

void TTiffImage::SaveFile(const std::string& FileName, bool compress, int smooth) const
{
    std::unique_ptr<TOutputFile> file;
    try {
        file = std::make_unique<TOutputFile>(FileName);
    } catch (const EngineError& e) {
        throw EngineError(ErrorCause::TiffSaveFailed, e.arg2());  // the system's reason
    }
    try {
        Save(*file, compress, smooth);
    } catch (const EngineError& e) {
        if (e.cause() == ErrorCause::TiffSaveFailed) throw;
        throw EngineError(ErrorCause::TiffSaveFailed, e.cause(), e.arg1(), e.arg2());
    }
    file->Commit();
}

void TTiffImage::SaveToTifFile(const std::string& FileName, bool Compressing) { SaveFile(FileName, Compressing, 0); }

void TTiffImage::SaveToTifFileSLZW(const std::string& FileName, int SmoothRange) { SaveFile(FileName, true, SmoothRange); }

void TTiffImage::SaveTiffToBLOB(const std::string& Database, const std::string& Table, const std::string& Column,
                                std::int64_t RowId, bool Compressing)
{
    TMemoryOutStream data;
    SaveTiffToStream(data, Compressing);
    sqlite3* db = nullptr;
    auto fail = [&] {
        std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM);
        sqlite3_close(db);
        throw EngineError(ErrorCause::TiffSaveFailed, ErrorCause::BlobOpen, why);
    };
    if (sqlite3_open_v2(Database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail();
    // Names cannot be bound: they are quoted as identifiers, quotes doubled.
    auto quote = [](const std::string& name) {
        std::string q = "\"";
        for (char ch : name) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return q + "\"";
    };
    const std::string sql = "UPDATE " + quote(Table) + " SET " + quote(Column) + " = ? WHERE rowid = ?";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail();
    sqlite3_bind_blob64(st, 1, data.Bytes().data(), data.Bytes().size(), SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, RowId);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) fail();
    if (sqlite3_changes(db) != 1) {
        sqlite3_close(db);
        throw EngineError(ErrorCause::TiffSaveFailed, ErrorCause::BlobNoRow, std::to_string(RowId));
    }
    sqlite3_close(db);
}

}  // namespace lorvane
