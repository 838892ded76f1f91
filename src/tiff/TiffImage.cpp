/*
 * Reads TIFF pictures into the TBitmap base from a file, a whole-file memory copy, a stream or an
 * SQLite BLOB, and writes them as a little-endian TIFF with one directory, raw or LZW. Every load
 * goes through Load. Load tries TTiffStrips, which checks the directory, the size limits and the
 * strip bounds before allocating, then decodes strip by strip. If FLibraryFallback is set and the
 * failure is of the unsupported kind, Load reads the picture through the library instead.
 * OpenTiffRows offers the same decoder as a bottom-up row source that holds one strip at a time.
 * Saving first turns the bitmap into a storable format, writes the directory and the strips, and,
 * when compressing, rewrites the directory with the real strip counts and offsets.
 */
#include "tiff/TiffImage.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "support/Error.h"
#include "support/Limits.h"
#include "support/OutputFile.h"
#include "support/Stream.h"
#include "tiff/IFD_Module.h"
#include "tiff/LZW_Module.h"
#include "tiff/TiffFailure.h"
#include "tiff/SqliteHandle.h"
#include "tiff/TiffLibrary.h"
#include "tiff/TiffSource.h"

namespace lorvane {

namespace {

// At best an LZW code of 12 bits stands for a string of some 4000 bytes.
constexpr double kLzwMaxRatio = 1400.0;

// Gives the number, followed by a known name in brackets, for the compression error. Example:
// 32773 gives "32773 (PackBits)", and an unknown 99 gives just "99".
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
    // Each handle is given to its owner before its result is checked, so a handle returned with an
    // error is still released. A null database handle is reported with SQLite's out-of-memory
    // text.
    TBlobStream(const std::string& database, const std::string& table, const std::string& column, std::int64_t row)
    {
        sqlite3* db = nullptr;
        const int opened = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        db_.reset(db);
        if (opened != SQLITE_OK) Fail();
        sqlite3_blob* blob = nullptr;
        // Table and column are passed as names, never spliced into SQL.
        const int found = sqlite3_blob_open(db_.get(), "main", table.c_str(), column.c_str(), row, 0, &blob);
        blob_.reset(blob);
        if (found != SQLITE_OK) Fail();
        // The BLOB's size is fixed when it is opened; Read cuts each request to what is left of
        // it.
        size_ = static_cast<std::uint64_t>(sqlite3_blob_bytes(blob_.get()));
    }
    std::size_t Read(void* buffer, std::size_t count) override
    {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, Remaining()));
        if (n && sqlite3_blob_read(blob_.get(), buffer, static_cast<int>(n), static_cast<int>(position_)) != SQLITE_OK)
            throw EngineError(ErrorCause::BlobOpen, sqlite3_errmsg(db_.get()));
        position_ += n;
        return n;
    }
    // Seek only stores the position; no bytes move until Read.
    void Seek(std::uint64_t position) override { position_ = position; }
    std::uint64_t Position() const override { return position_; }
    std::uint64_t Size() const override { return size_; }

private:
    [[noreturn]] void Fail()
    {
        throw EngineError(ErrorCause::BlobOpen, db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(SQLITE_NOMEM));
    }
    SqlitePtr<sqlite3> db_;
    SqlitePtr<sqlite3_blob> blob_;  // closed before its database
    std::uint64_t size_ = 0, position_ = 0;
};

}  // namespace

TTiffImage::TTiffImage() : TBitmap(0, 0, pf24bit) {}

// The bitmap is reset to 1x1 first, so a failed load leaves that. The file stays open through Load
// because file outlives src.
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

// The whole file is read into memory before parsing, unlike LoadFromTifFileEx, which reads through
// the open stream.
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

// An open failure carries SQLite's message as arg1, under BlobOpen within the TIFF failure.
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

// Only a failure IsUnsupportedTiff accepts goes to the library, and only when FLibraryFallback is
// set. Any other failure is rethrown as it is.
void TTiffImage::Load(TTiffSource& source)
{
    try {
        LoadOwn(source);
    } catch (const EngineError& e) {
        if (!FLibraryFallback || !IsUnsupportedTiff(e)) throw;
        static_cast<TBitmap&>(*this) = ReadTiffThroughLibrary(source);
    }
}

namespace {

// The strips of a file the own decoder reads: the directory's checks when
// made, then any strip decoded into rows of the bitmap's layout. Reasons are
// thrown as they are; callers wrap them as the loader's failure.
class TTiffStrips {
public:
    // The directory is parsed in the initialiser, then checked. For a picture with no pixels, the
    // strip checks and palettes are skipped, so Strips() is 0.
    explicit TTiffStrips(TTiffSource& source) : source_(source), IFD(TIFD::Parse(source))
    {
        CheckHeader();
        if (W_ == 0 || H_ == 0) return;
        CheckStripsInFile(source.Size());
        MakePalettes();
    }

    int Width() const { return W_; }
    int Height() const { return H_; }
    TPixelFormat Format() const { return pf_; }
    // The bitmap's palette: only bilevel and grey have one.
    const std::vector<TPaletteEntry>& Palette() const { return palette_; }
    std::size_t Strips() const { return counts_.size(); }
    std::size_t RowsPerStrip() const { return rps_; }
    // The last strip holds what remains. Example: 10 rows at 4 per strip gives 4, 4 and min(4, 10
    // - 8) = 2.
    std::size_t RowsOf(std::size_t strip) const { return std::min(rps_, static_cast<std::size_t>(H_) - strip * rps_); }

    // Strip i's rows into dst, one every stride bytes.
    void Decode(std::size_t i, std::uint8_t* dst, std::size_t stride)
    {
        const unsigned bpp = IFD.BitsPerPixel, PI = IFD.PhotometricInterpretation;
        const std::size_t rows = RowsOf(i), R = R_;
        const int W = W_;
        // The buffer is exactly the decoded size of this strip; for raw data, that many bytes are
        // read from the strip's offset.
        strip_.resize(rows * R);
        if (IFD.Compression == 1) {
            source_.ReadAt(IFD.OffSets[i], strip_.data(), strip_.size());
        } else {
            // View may hand back fewer bytes than asked, in which case the strip is copied into
            // packed_ instead.
            std::span<const std::uint8_t> in = source_.View(IFD.OffSets[i], counts_[i]);
            if (in.size() != counts_[i]) {
                packed_.resize(counts_[i]);
                source_.ReadAt(IFD.OffSets[i], packed_.data(), packed_.size());
                in = packed_;
            }
            TLZW::TResult res = lzw_.DecodeLZW(in, strip_);
            // A damaged stream, or one that fills less than the whole strip, fails the whole load.
            if (res.damaged || res.written < strip_.size()) TiffFail(ErrorCause::TiffLzw);
        }
        // This is the byte distance between a pixel's byte and the same byte of the previous
        // pixel, which the predictor and the RGB copy both step by.
        const std::size_t sampleBytes = layout_ == Layout::Rgb ? 3 : layout_ == Layout::Rgba ? 4 : 1;
        for (std::size_t r = 0; r < rows; ++r, dst += stride) {
            std::uint8_t* row = strip_.data() + r * R;
            // Horizontal differencing is undone only for LZW at 8, 24 or 32 bits. Each byte adds
            // the byte sampleBytes before it, as in RGB, where row[3] += row[0].
            if (IFD.Compression == 5 && IFD.Prediction && (bpp == 8 || bpp == 24 || bpp == 32)) {
                for (std::size_t k = sampleBytes; k < static_cast<std::size_t>(W) * sampleBytes; ++k)
                    row[k] = static_cast<std::uint8_t>(row[k] + row[k - sampleBytes]);
            }
            std::uint8_t* out = dst;
            switch (layout_) {
            case Layout::Bilevel:
                // Bilevel bits are inverted here, and the palette built in MakePalettes keeps the
                // shown colours right.
                for (std::size_t k = 0; k < R; ++k) out[k] = static_cast<std::uint8_t>(~row[k]);
                break;
            case Layout::Gray4:
                // A 4-bit WhiteIsZero (0) sample is inverted here, while 8-bit keeps its bytes and
                // relies on its palette.
                for (std::size_t k = 0; k < R; ++k) out[k] = PI == 0 ? static_cast<std::uint8_t>(~row[k]) : row[k];
                // With an odd width, the last byte's low nibble is padding and is zeroed; after
                // inversion it would otherwise be 15.
                if (W % 2) out[R - 1] &= 0xF0;
                break;
            case Layout::Gray8: std::copy_n(row, R, out); break;
            case Layout::Indexed:
                for (int x = 0; x < W; ++x) {
                    const auto xs = static_cast<std::size_t>(x);
                    // At 4 bits the high nibble comes first, and at 1 bit the high bit comes
                    // first. Example: x = 5 at 4 bits reads row[2] & 15, and x = 10 at 1 bit reads
                    // bit 5 of row[1].
                    unsigned v = bpp == 8 ? row[xs]
                                 : bpp == 4 ? ((xs & 1) ? row[xs >> 1] & 15 : row[xs >> 1] >> 4)
                                            : (row[xs >> 3] >> (7 - (xs & 7))) & 1;
                    // colors_ holds 1 << bpp entries, so any index read at this depth is in range.
                    const TPaletteEntry c = colors_[v];
                    out[3 * xs] = c.B, out[3 * xs + 1] = c.G, out[3 * xs + 2] = c.R;
                }
                break;
            case Layout::Rgb:
            case Layout::Rgba:
                // The bitmap stores BGR, so R and B swap. Rgba steps over four bytes per pixel and
                // drops the fourth.
                for (int x = 0; x < W; ++x, row += sampleBytes, out += 3) out[0] = row[2], out[1] = row[1], out[2] = row[0];
                break;
            }
        }
    }

private:
    // The directory's values, in this order, before anything is allocated:
    // what the own decoder reads (compression, bit order, planes, depth and
    // colour model, the colour map), the picture's size against the limits,
    // and strips that cover its rows.
    void CheckHeader()
    {
        const unsigned bpp = IFD.BitsPerPixel, PI = IFD.PhotometricInterpretation;
        const std::string bppText = std::to_string(bpp), piText = std::to_string(PI);

        // Only uncompressed (1) and LZW (5) strips are decoded here.
        if (IFD.Compression != 1 && IFD.Compression != 5) TiffFail(ErrorCause::TiffCompression, CompressionName(IFD.Compression));
        // Bits stored least significant first, and colour planes one after
        // the other, would come out as a wrong picture here.
        if (IFD.FillOrder == 2) TiffFail(ErrorCause::TiffFillOrder, "2");
        // Planar 2 with a single sample is laid out like chunky data and is accepted.
        if (IFD.PlanarConfiguration == 2 && IFD.SamplesPerPixel > 1) TiffFail(ErrorCause::TiffPlanar);
        // Which depths and colour models are read, and as what.
        const bool oneSample = IFD.SamplesPerPixel == 1;
        const bool bytes = IFD.BitsPerSample == 8;
        if (bpp == 1 && oneSample) layout_ = PI == 3 ? Layout::Indexed : Layout::Bilevel;
        else if (bpp == 4 && oneSample) layout_ = PI == 3 ? Layout::Indexed : Layout::Gray4;
        else if (bpp == 8 && oneSample) layout_ = PI == 3 ? Layout::Indexed : Layout::Gray8;
        else if (bpp == 24 && bytes) layout_ = Layout::Rgb;
        else if (bpp == 32 && bytes) layout_ = Layout::Rgba;
        else TiffFail(ErrorCause::TiffBitDepth, bppText);
        // Grey data must be WhiteIsZero (0) or BlackIsZero (1).
        if ((layout_ == Layout::Gray4 || layout_ == Layout::Gray8) && PI > 1)
            TiffFail(ErrorCause::TiffPhotometric, piText, bppText);
        // Separated (CMYK), YCbCr and CIELab samples are not red, green, blue.
        if ((layout_ == Layout::Rgb || layout_ == Layout::Rgba) && (PI == 5 || PI == 6 || (PI >= 8 && PI <= 10)))
            TiffFail(ErrorCause::TiffPhotometric, piText, bppText);
        // The colour map must hold three channels of 1 << bpp entries, 768 values at 8 bits.
        if (layout_ == Layout::Indexed && IFD.VirtualPalette.size() < 3 * (std::size_t{1} << bpp))
            TiffFail(ErrorCause::TiffColorMap);

        // The size is checked against the limits before being cast to int.
        CheckImageSize(IFD.Width, IFD.Lenght);
        W_ = static_cast<int>(IFD.Width), H_ = static_cast<int>(IFD.Lenght);
        if (W_ == 0 || H_ == 0) return;  // a picture of no pixels has no strips to read
        // Zero rows per strip would divide by zero in the strip count below.
        if (IFD.RowsPerStrip == 0) TiffFail(ErrorCause::TiffRowsPerStrip);
        // A RowsPerStrip larger than the picture, such as 4294967295, becomes its height: 100 rows
        // then form one strip.
        rps_ = std::min<std::uint32_t>(IFD.RowsPerStrip, IFD.Lenght);
        const std::size_t strips = (static_cast<std::size_t>(H_) + rps_ - 1) / rps_;
        // The directory must list exactly one offset and one count per strip that the rows need,
        // so strip indexes match OffSets and ByteCounts.
        if (IFD.StripeCount != strips) TiffFail(ErrorCause::TiffStrips);
        // File rows are rounded up to whole bytes. Example: 10 pixels at 1 bit take 2 bytes, and 3
        // pixels at 4 bits take 2.
        R_ = (static_cast<std::size_t>(W_) * bpp + 7) / 8;
    }

    // Data that cannot be in the file is refused before anything is allocated;
    // a strip's count is cut to what the file holds after its offset.
    void CheckStripsInFile(std::uint64_t fileSize)
    {
        counts_.resize(IFD.StripeCount);
        std::uint64_t compressed = 0;
        for (std::size_t i = 0; i < counts_.size(); ++i) {
            const std::uint64_t off = IFD.OffSets[i];
            // An offset past the end is refused. Counts are cut so that no strip reaches beyond
            // the file.
            if (off > fileSize) TiffFail(ErrorCause::Truncated);
            counts_[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(IFD.ByteCounts[i], fileSize - off));
            compressed += counts_[i];
        }
        // The decoded size is weighed against the file size for raw strips, and against the
        // compressed total at kLzwMaxRatio for LZW, before any strip buffer is sized.
        const std::uint64_t decoded = std::uint64_t{R_} * static_cast<std::uint64_t>(H_);
        if (IFD.Compression == 1) CheckPlausible(decoded, fileSize, 1.0);
        else CheckPlausible(decoded, compressed, kLzwMaxRatio);
    }

    // The bitmap's format and palette, and the colours of indexed samples.
    void MakePalettes()
    {
        const unsigned bpp = IFD.BitsPerPixel, PI = IFD.PhotometricInterpretation;
        // Indexed, RGB and RGBA samples all become 24-bit pixels; only bilevel and grey keep a
        // palette.
        pf_ = layout_ == Layout::Bilevel ? pf1bit
              : layout_ == Layout::Gray4 ? pf4bit
              : layout_ == Layout::Gray8 ? pf8bit
                                         : pf24bit;
        if (layout_ == Layout::Bilevel) {
            // Stored bits are the file's inverted; the palette keeps the colours.
            palette_ = GrayPalette(2, PI != 0);
        } else if (layout_ == Layout::Gray4) {
            palette_ = GrayPalette(16);
        } else if (layout_ == Layout::Gray8) {
            palette_ = GrayPalette(256, PI == 0);
        }
        if (layout_ == Layout::Indexed) {
            // One colour is built per possible index, taken from channels 0, 1 and 2 of the colour
            // map.
            colors_.resize(std::size_t{1} << bpp);
            for (std::size_t i = 0; i < colors_.size(); ++i)
                colors_[i] = {IFD.GetColor(static_cast<std::uint16_t>(i), 0), IFD.GetColor(static_cast<std::uint16_t>(i), 1),
                              IFD.GetColor(static_cast<std::uint16_t>(i), 2)};
        }
    }

    // source_ is a reference; the source must outlive this object.
    TTiffSource& source_;
    const TIFD IFD;
    Layout layout_ = Layout::Rgb;
    int W_ = 0, H_ = 0;
    TPixelFormat pf_ = pf24bit;
    // rps_ is the rows per full strip, left at 1 for a picture with no pixels. R_ is the bytes per
    // file row.
    std::size_t rps_ = 1, R_ = 0;
    // These are the strip byte counts after cutting to the file size.
    std::vector<std::uint32_t> counts_;
    std::vector<TPaletteEntry> palette_, colors_;
    TLZW lzw_;
    // strip_ and packed_ are reused from one Decode to the next.
    std::vector<std::uint8_t> strip_, packed_;
};

// A file's rows, bottom row first: its strips decoded last to first, one
// strip held at a time.
class TTiffRows final : public TRowSource {
public:
    // file_ is declared first, so it exists before source_ and strips_ are built from it. The
    // first NextRowUp starts at the last strip.
    explicit TTiffRows(std::unique_ptr<TFileStream> file) : file_(std::move(file)), source_(*file_), strips_(source_)
    {
        // This holds one full strip in bitmap rows, so the last, shorter strip also fits.
        block_.resize(strips_.RowsPerStrip() * TBitmap::RowBytesFor(strips_.Width(), strips_.Format()));
        nextStrip_ = strips_.Strips();
    }
    int Width() const override { return strips_.Width(); }
    int Height() const override { return strips_.Height(); }
    TPixelFormat PixelFormat() const override { return strips_.Format(); }
    const std::vector<TPaletteEntry>& Palette() const override { return strips_.Palette(); }
    // Returns rows bottom to top, decoding the next lower strip when the current one is spent. It
    // may be called at most Height() times. Example: 10 rows at 4 per strip decodes strip 2 and
    // returns its rows 1 then 0, then decodes strip 1.
    const std::uint8_t* NextRowUp() override
    {
        const std::size_t rowBytes = TBitmap::RowBytesFor(strips_.Width(), strips_.Format());
        if (rowsLeft_ == 0) {
            --nextStrip_;
            try {
                strips_.Decode(nextStrip_, block_.data(), rowBytes);
            } catch (const EngineError& e) {
                throw AsTiffFailure(e);
            }
            rowsLeft_ = strips_.RowsOf(nextStrip_);
        }
        --rowsLeft_;
        // The pointer stays valid only until the call that decodes the next strip into block_.
        return block_.data() + rowsLeft_ * rowBytes;
    }

private:
    std::unique_ptr<TFileStream> file_;
    TStreamSource source_;
    TTiffStrips strips_;
    std::vector<std::uint8_t> block_;  // the rows of one strip
    std::size_t nextStrip_, rowsLeft_ = 0;
};

}  // namespace

// The new bitmap replaces this one only after every strip has decoded. On failure the picture
// stays as the caller left it, and the reason is thrown as the load failure.
void TTiffImage::LoadOwn(TTiffSource& source)
{
    try {
        TTiffStrips strips(source);
        const int W = strips.Width(), H = strips.Height();
        TBitmap bmp(W, H, strips.Format());
        if (W == 0 || H == 0) {
            static_cast<TBitmap&>(*this) = std::move(bmp);
            return;
        }
        if (strips.Format() != pf24bit) bmp.Palette() = strips.Palette();
        for (std::size_t i = 0; i < strips.Strips(); ++i)
            strips.Decode(i, bmp.ScanLine(static_cast<int>(i * strips.RowsPerStrip())), bmp.RowBytes());
        static_cast<TBitmap&>(*this) = std::move(bmp);
    } catch (const EngineError& e) {
        throw AsTiffFailure(e);
    }
}

// Returns null when the own decoder refuses the file as an unsupported kind. Other failures are
// thrown as the load failure.
std::unique_ptr<TRowSource> OpenTiffRows(const std::string& FileName)
{
    std::unique_ptr<TFileStream> file;
    try {
        file = std::make_unique<TFileStream>(FileName);
    } catch (const EngineError& e) {
        throw EngineError(ErrorCause::TiffFailed, e.arg2());  // the system's reason
    }
    try {
        return std::make_unique<TTiffRows>(std::move(file));
    } catch (const EngineError& e) {
        const EngineError refusal = AsTiffFailure(e);
        // What the own decoder does not read, libtiff reads whole.
        if (IsUnsupportedTiff(refusal)) return nullptr;
        throw refusal;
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
                // The stored bit is 1 where the pixel's entry is dark. With entry 0 white and
                // entry 1 black, v is kept; with both entries dark, every bit becomes 1.
                v = static_cast<std::uint8_t>((dark1 ? v : 0) | (dark0 ? ~v : 0));
            }
        b.Palette() = {{255, 255, 255}, {0, 0, 0}};
        return b;
    }
    case pf4bit: {
        bool steps = true;
        // 4-bit data is kept only when all 16 entries are grey in steps of 17 (0, 17, up to 255).
        // Otherwise it becomes 8-bit and goes through this conversion again.
        for (std::size_t i = 0; i < 16; ++i) steps = steps && Gray(entry(i)) && entry(i).R % 17 == 0;
        if (!steps) {
            b.SetPixelFormat(pf8bit);
            return WritableCopy(b);
        }
        for (int y = 0; y < b.Height(); ++y)
            for (std::size_t k = 0; k < b.RowBytes(); ++k) {
                std::uint8_t& v = b.ScanLine(y)[k];
                // Each nibble becomes its entry's level divided by 17. Example: level 34 is stored
                // as 2.
                v = static_cast<std::uint8_t>((entry(v >> 4).R / 17) << 4 | (entry(v & 15).R / 17));
            }
        return b;
    }
    case pf8bit: {
        bool gray = true;
        // Grey 8-bit indexes are replaced by their levels; any colour entry turns the picture into
        // 24-bit.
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
    // Every other format is stored as 24-bit.
    default: b.SetPixelFormat(pf24bit); return b;
    }
}

}  // namespace

void TTiffImage::Save(TOutStream& out, bool compress, int smooth) const
{
    // An empty bitmap, or either side over 65535, is refused before anything is written.
    if (Empty()) throw EngineError(ErrorCause::TiffSaveFailed, ErrorCause::TiffEmptyBitmap);
    if (Width() > 65535 || Height() > 65535)
        throw EngineError(ErrorCause::TiffSaveFailed, ErrorCause::ImageSize,
                          std::to_string(Width()) + " x " + std::to_string(Height()));
    TBitmap converted;
    // A 24-bit picture is used in place; any other format is converted into converted, which the
    // reference then binds to.
    const TBitmap& src = PixelFormat() == pf24bit ? static_cast<const TBitmap&>(*this) : (converted = WritableCopy(*this));
    TIFD ifd = TIFD::WriteCreate(src, compress);
    const std::uint32_t N = ifd.StripeCount;

    // Header, 14 entries, no next directory, then (several strips) the tables.
    auto writeDirectory = [&] {
        ByteWriter d;
        d.u8('I'), d.u8('I'), d.u16(42), d.u32(8);
        d.u16(static_cast<std::uint16_t>(ifd.PTags.size()));
        for (const TTag& t : ifd.PTags) {
            d.u16(t.TagType), d.u16(t.DataType), d.u32(t.DataLength);
            // A single SHORT lies in the first two bytes of the value field.
            if (t.DataType == 3 && t.DataLength == 1) d.u16(static_cast<std::uint16_t>(t.DataOrPointer)), d.u16(0);
            else d.u32(t.DataOrPointer);
        }
        d.u32(0);  // no next directory
        // Each pass seeks to 0 and writes the same number of bytes, since the tag count and N do
        // not change, so the second pass overwrites the first exactly.
        out.SeekTo(0);
        d.writeTo(out);
        // The offset and count tables follow the directory only when there is more than one strip.
        if (N > 1) {
            ByteWriter tables;
            for (std::uint32_t i = 0; i < N; ++i) tables.u32(ifd.OffSets[i]);
            for (std::uint32_t i = 0; i < N; ++i) tables.u32(ifd.ByteCounts[i]);
            tables.writeTo(out);
        }
    };
    // This first write fills the head of the output so the strips can be placed after it. With
    // compression, the counts are fixed later.
    writeDirectory();

    const std::size_t R = (static_cast<std::size_t>(src.Width()) * ifd.BitsPerPixel + 7) / 8;
    const bool rgb = ifd.BitsPerPixel == 24;
    std::vector<std::uint8_t> strip, packed;
    int y = 0;
    for (std::uint32_t i = 0; i < N; ++i) {
        // The last strip takes only the rows left.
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
        // A fresh encoder is used per strip, and packed is sized to MaxEncodedSize as EncodeLZW
        // needs.
        packed.resize(TLZW::MaxEncodedSize(strip.size()));
        const std::size_t n = smooth > 0 ? lzw.SmoothEncodeLZW(strip, packed, smooth) : lzw.EncodeLZW(strip, packed);
        ifd.ByteCounts[i] = static_cast<std::uint32_t>(n);
        out.PutBytes(packed.data(), n);
        // Strips start on even offsets.
        if (n % 2) {
            const std::uint8_t pad = 0;
            out.PutBytes(&pad, 1);
        }
        // Compressed strips follow each other. Example: 101 bytes and a pad byte move the next
        // offset by 102.
        if (i + 1 < N) ifd.OffSets[i + 1] = ifd.OffSets[i] + static_cast<std::uint32_t>(n + n % 2);
    }
    // The directory is rewritten with the real counts and offsets, then the position returns to
    // the end of the data.
    if (compress) {
        const std::uint64_t end = out.Tell();
        TTag& counts = ifd.PTags[TIFD::kByteCountsEntry];
        // One strip's count is held in the entry itself.
        if (N == 1) counts.DataOrPointer = ifd.ByteCounts[0];
        writeDirectory();
        out.SeekTo(end);
    }
}

void TTiffImage::SaveTiffToStream(TOutStream& TiffStream, bool Compressing)
{
    try {
        // Saving from a stream never smooths.
        Save(TiffStream, Compressing, 0);
    } catch (const EngineError& e) {
        throw AsTiffFailure(e, ErrorCause::TiffSaveFailed);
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
        throw AsTiffFailure(e, ErrorCause::TiffSaveFailed);
    }
    // Commit is reached only after Save returned without throwing.
    file->Commit();
}

void TTiffImage::SaveToTifFile(const std::string& FileName, bool Compressing) { SaveFile(FileName, Compressing, 0); }

void TTiffImage::SaveToTifFileSLZW(const std::string& FileName, int SmoothRange) { SaveFile(FileName, true, SmoothRange); }

void TTiffImage::SaveTiffToBLOB(const std::string& Database, const std::string& Table, const std::string& Column,
                                std::int64_t RowId, bool Compressing)
{
    // The TIFF is built in memory first, so an encoding failure occurs before the database is
    // opened.
    TMemoryOutStream data;
    SaveTiffToStream(data, Compressing);
    sqlite3* opened = nullptr;
    const int rcOpen = sqlite3_open_v2(Database.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    SqlitePtr<sqlite3> db(opened);
    auto fail = [&] {
        throw EngineError(ErrorCause::TiffSaveFailed, ErrorCause::BlobWrite,
                          db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(SQLITE_NOMEM));
    };
    if (rcOpen != SQLITE_OK) fail();
    // Names cannot be bound: they are quoted as identifiers, quotes doubled.
    auto quote = [](const std::string& name) {
        std::string q = "\"";
        for (char ch : name) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return q + "\"";
    };
    const std::string sql = "UPDATE " + quote(Table) + " SET " + quote(Column) + " = ? WHERE rowid = ?";
    sqlite3_stmt* prepared = nullptr;
    const int rcPrepare = sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &prepared, nullptr);
    SqlitePtr<sqlite3_stmt> st(prepared);
    if (rcPrepare != SQLITE_OK) fail();
    // SQLITE_STATIC leaves the bytes in data. The statement is finalised below while data is still
    // alive.
    sqlite3_bind_blob64(st.get(), 1, data.Bytes().data(), data.Bytes().size(), SQLITE_STATIC);
    sqlite3_bind_int64(st.get(), 2, RowId);
    const int rc = sqlite3_step(st.get());
    st.reset();
    if (rc != SQLITE_DONE) fail();
    // No change means no row has that rowid. rowid is unique, so more than one cannot occur.
    if (sqlite3_changes(db.get()) != 1)
        throw EngineError(ErrorCause::TiffSaveFailed, ErrorCause::BlobNoRow, std::to_string(RowId));
}

}  // namespace lorvane
