#include "tiff/TiffLibrary.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/Error.h"
#include "support/Limits.h"
#include "tiff/TiffFailure.h"
#include "tiff/TiffSource.h"

namespace lorvane {

namespace {

// libtiff's largest single allocation: the strip of a large plausible picture
// fits, an array sized by a lying header does not.
constexpr tmsize_t kMaxLibraryAlloc = tmsize_t{256} << 20;
// More samples per pixel than any picture this program converts has.
constexpr unsigned kMaxSamples = 16;

// At most how many bytes a compression makes of one byte, for the
// plausibility rule: Deflate 1032, PackBits 64, an LZW code 4000 bytes,
// a JPEG block of 64 samples 2 bits. A CCITT row can be one bit, but a
// bilevel picture within the pixel limit stays under the plausibility floor.
double MaxRatio(unsigned compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1.0;
    case COMPRESSION_PACKBITS: return 64.0;
    case COMPRESSION_LZW: return 1400.0;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1100.0;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 1024.0;
    default: return 40000.0;  // ZSTD, LZMA and others: a run of 128 KiB in 4 bytes
    }
}

std::uint64_t Times(std::uint64_t a, std::uint64_t b)
{
    return b && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max() : a * b;
}

// The open file: where libtiff's reads go and what it had to say.
struct Client {
    explicit Client(TTiffSource& s) : source(s) {}
    TTiffSource& source;
    std::uint64_t position = 0;
    std::string error;                       // libtiff's first error
    std::string warning;                     // and its first warning
    std::optional<EngineError> sourceError;  // a read of the source that failed
};

Client& Of(thandle_t h) { return *static_cast<Client*>(h); }

// These run inside libtiff, which is C: nothing may leave them as an exception.
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t size)
{
    Client& c = Of(h);
    const std::uint64_t total = c.source.Size();
    if (size < 0) return -1;
    if (c.position >= total) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), total - c.position));
    try {
        c.source.ReadAt(c.position, static_cast<std::uint8_t*>(buffer), n);
    } catch (const EngineError& e) {
        if (!c.sourceError) c.sourceError = e;
        return -1;
    } catch (...) {
        return -1;
    }
    c.position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t h, toff_t offset, int whence)
{
    Client& c = Of(h);
    // Offsets past the end are allowed; reads there return nothing.
    switch (whence) {
    case SEEK_SET: c.position = offset; break;
    case SEEK_CUR: c.position += offset; break;
    case SEEK_END: c.position = c.source.Size() + offset; break;
    default: return static_cast<toff_t>(-1);
    }
    return c.position;
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t h) { return Of(h).source.Size(); }

// A source held in memory is handed over as it is, so nothing is copied.
int MapProc(thandle_t h, void** base, toff_t* size)
{
    Client& c = Of(h);
    const std::uint64_t total = c.source.Size();
    if (total == 0 || total > std::numeric_limits<std::size_t>::max()) return 0;
    const auto view = c.source.View(0, static_cast<std::size_t>(total));
    if (view.size() != total) return 0;
    *base = const_cast<std::uint8_t*>(view.data());
    *size = total;
    return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's words never reach the terminal: the first error becomes the
// reason of a failure, the first warning only when a read failed without one.
void KeepFirst(std::string& into, const char* format, va_list args)
{
    if (!into.empty()) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    into = text;
}

int OnError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    KeepFirst(static_cast<Client*>(user)->error, format, args);
    return 1;
}

int OnWarning(TIFF*, void* user, const char*, const char* format, va_list args)
{
    KeepFirst(static_cast<Client*>(user)->warning, format, args);
    return 1;
}

// What libtiff says without a handle to say it through is not printed either.
void SilenceLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

[[noreturn]] void LibraryFailed(const Client& c)
{
    if (c.sourceError) throw AsTiffFailure(*c.sourceError);
    if (!c.error.empty()) TiffFail(ErrorCause::TiffLibrary, c.error);
    if (!c.warning.empty()) TiffFail(ErrorCause::TiffLibrary, c.warning);
    TiffFail(ErrorCause::TiffLibraryFailed);
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// How the file's samples become the bitmap's pixels.
enum class Kind {
    Bilevel,  // 1 bit, one sample: the own decoder's layout
    Gray4,    // 4 bits, one sample: the own decoder's layout
    Gray,     // any other gray: 8-bit indexes into 256 grays
    Palette,  // indexes into the colour map
    Rgb,
    Cmyk,
    Lab,
    Rgba,  // libtiff's own conversion to RGBA, for what is left (YCbCr, old JPEG, LogLuv)
};

// One sample of a row, whatever its size. libtiff hands 16-, 24-, 32- and
// 64-bit samples over in the machine's byte order and packs the others most
// significant bit first.
struct Samples {
    unsigned bits = 8;
    unsigned perPixel = 1;
    bool contig = true;
    bool floating = false;

    const std::uint8_t* Row(const std::uint8_t* const* planes, unsigned s) const { return contig ? planes[0] : planes[s]; }
    std::size_t Index(std::size_t x, unsigned s) const { return contig ? x * perPixel + s : x; }

    std::uint32_t Int(const std::uint8_t* const* planes, std::size_t x, unsigned s) const
    {
        const std::uint8_t* row = Row(planes, s);
        const std::size_t i = Index(x, s);
        switch (bits) {
        case 8: return row[i];
        case 16: {
            std::uint16_t v;
            std::memcpy(&v, row + 2 * i, 2);
            return v;
        }
        case 32: {
            std::uint32_t v;
            std::memcpy(&v, row + 4 * i, 4);
            return v;
        }
        case 24: {
            const std::uint8_t* p = row + 3 * i;
            if constexpr (std::endian::native == std::endian::little) return p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16);
            else return (std::uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
        }
        default: {
            std::uint64_t bit = std::uint64_t{i} * bits;
            std::uint32_t v = 0;
            for (unsigned k = 0; k < bits; ++k, ++bit) v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
            return v;
        }
        }
    }

    // The sample as a fraction of its full scale, 0 to 1.
    double Unit(const std::uint8_t* const* planes, std::size_t x, unsigned s) const
    {
        if (floating) {
            const std::uint8_t* p = Row(planes, s) + Index(x, s) * (bits / 8);
            double v;
            if (bits == 32) {
                float f;
                std::memcpy(&f, p, 4);
                v = f;
            } else {
                std::memcpy(&v, p, 8);
            }
            return v > 0 ? std::min(v, 1.0) : 0.0;  // NaN too becomes 0
        }
        return static_cast<double>(Int(planes, x, s)) / static_cast<double>((std::uint64_t{1} << bits) - 1);
    }

    // The sample scaled to 8 bits: v * 255 / max, rounded.
    std::uint8_t Byte(const std::uint8_t* const* planes, std::size_t x, unsigned s) const
    {
        if (floating) return static_cast<std::uint8_t>(std::lround(Unit(planes, x, s) * 255.0));
        const std::uint64_t v = Int(planes, x, s);
        if (bits == 8) return static_cast<std::uint8_t>(v);
        const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
        return static_cast<std::uint8_t>((v * 510 + max) / (2 * max));
    }
};

std::uint8_t Unit8(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// L*a*b* relative to its white, which becomes the white of sRGB (D65).
void LabToRgb(double L, double a, double b, std::uint8_t* rgb)
{
    constexpr double d = 6.0 / 29.0;
    auto f = [&](double t) { return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0); };
    const double fy = (L + 16.0) / 116.0;
    const double X = 0.95047 * f(fy + a / 500.0), Y = f(fy), Z = 1.08883 * f(fy - b / 200.0);
    const double lin[3] = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z, -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                           0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
    for (int i = 0; i < 3; ++i) {
        const double c = std::clamp(lin[i], 0.0, 1.0);
        rgb[i] = Unit8(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055);
    }
}

// Hands the rows of the image to put(y, planes) top to bottom as stored,
// one row pointer per plane; only a strip, or a band of tiles, is held.
// The first error libtiff reports ends the reading, even where it would go on.
template <typename Put>
void ForEachRow(TIFF* tif, const Client& c, std::uint32_t W, std::uint32_t H, unsigned planes, Put&& put)
{
    std::vector<const std::uint8_t*> rows(planes);
    if (!TIFFIsTiled(tif)) {
        const auto rowBytes = static_cast<std::size_t>(TIFFScanlineSize64(tif));
        if (rowBytes == 0) LibraryFailed(c);
        if (planes == 1) {
            std::vector<std::uint8_t> line(rowBytes);
            for (std::uint32_t y = 0; y < H; ++y) {
                if (TIFFReadScanline(tif, line.data(), y, 0) < 0 || !c.error.empty()) LibraryFailed(c);
                rows[0] = line.data();
                put(y, rows.data());
            }
            return;
        }
        std::uint32_t rps = H;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
        rps = std::clamp<std::uint32_t>(rps, 1, H);
        std::vector<std::vector<std::uint8_t>> strips(planes, std::vector<std::uint8_t>(rowBytes * rps));
        for (std::uint32_t y0 = 0; y0 < H; y0 += rps) {
            const std::uint32_t n = std::min(rps, H - y0);
            for (unsigned s = 0; s < planes; ++s) {
                const auto want = static_cast<tmsize_t>(rowBytes * n);
                if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, static_cast<std::uint16_t>(s)), strips[s].data(), want) < want ||
                    !c.error.empty())
                    LibraryFailed(c);
            }
            for (std::uint32_t r = 0; r < n; ++r) {
                for (unsigned s = 0; s < planes; ++s) rows[s] = strips[s].data() + r * rowBytes;
                put(y0 + r, rows.data());
            }
        }
        return;
    }
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const auto tileRow = static_cast<std::size_t>(TIFFTileRowSize64(tif));
    const auto tileBytes = static_cast<std::size_t>(TIFFTileSize64(tif));
    if (tw == 0 || th == 0 || tileRow == 0 || tileBytes < tileRow * th) LibraryFailed(c);
    const std::uint32_t across = W / tw + (W % tw ? 1 : 0);
    const std::size_t bandRow = tileRow * across;
    const std::uint32_t bandRows = std::min(th, H);
    std::vector<std::uint8_t> tile(tileBytes);
    std::vector<std::vector<std::uint8_t>> bands(planes, std::vector<std::uint8_t>(bandRow * bandRows));
    for (std::uint32_t y0 = 0; y0 < H; y0 += th) {
        const std::uint32_t n = std::min(th, H - y0);
        for (unsigned s = 0; s < planes; ++s)
            for (std::uint32_t t = 0; t < across; ++t) {
                if (TIFFReadTile(tif, tile.data(), t * tw, y0, 0, static_cast<std::uint16_t>(s)) < 0 || !c.error.empty())
                    LibraryFailed(c);
                for (std::uint32_t r = 0; r < n; ++r)
                    std::memcpy(bands[s].data() + r * bandRow + t * tileRow, tile.data() + r * tileRow, tileRow);
            }
        for (std::uint32_t r = 0; r < n; ++r) {
            for (unsigned s = 0; s < planes; ++s) rows[s] = bands[s].data() + r * bandRow;
            put(y0 + r, rows.data());
        }
    }
}

// The picture as the Orientation tag says it is seen (1 to 8; others as 1).
TBitmap Oriented(TBitmap src, unsigned orientation)
{
    if (orientation < 2 || orientation > 8) return src;
    const int W = src.Width(), H = src.Height();
    const bool turned = orientation >= 5;
    TBitmap dst(turned ? H : W, turned ? W : H, src.PixelFormat());
    dst.Palette() = src.Palette();
    const int bpp = TBitmap::BitsPerPixel(src.PixelFormat());
    for (int y = 0; y < dst.Height(); ++y) {
        std::uint8_t* out = dst.ScanLine(y);
        for (int x = 0; x < dst.Width(); ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = W - 1 - x; break;
            case 3: sx = W - 1 - x, sy = H - 1 - y; break;
            case 4: sy = H - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = H - 1 - x; break;
            case 7: sx = W - 1 - y, sy = H - 1 - x; break;
            case 8: sx = W - 1 - y, sy = x; break;
            default: break;
            }
            const std::uint8_t* in = src.ScanLine(sy);
            const auto xs = static_cast<std::size_t>(sx), xd = static_cast<std::size_t>(x);
            switch (bpp) {
            case 1: {
                const unsigned bit = (in[xs >> 3] >> (7 - (xs & 7))) & 1u;
                out[xd >> 3] = static_cast<std::uint8_t>((out[xd >> 3] & ~(0x80u >> (xd & 7))) | (bit << (7 - (xd & 7))));
                break;
            }
            case 4: {
                const unsigned v = (xs & 1) ? in[xs >> 1] & 15u : in[xs >> 1] >> 4;
                out[xd >> 1] = static_cast<std::uint8_t>((xd & 1) ? (out[xd >> 1] & 0xF0u) | v : (out[xd >> 1] & 0x0Fu) | (v << 4));
                break;
            }
            case 8: out[xd] = in[xs]; break;
            default: std::memcpy(out + 3 * xd, in + 3 * xs, 3); break;
            }
        }
    }
    return dst;
}

}  // namespace

bool IsUnsupportedTiff(const EngineError& refusal)
{
    if (refusal.cause() != ErrorCause::TiffFailed) return false;
    switch (refusal.reason()) {
    case ErrorCause::TiffCompression:
    case ErrorCause::TiffBitDepth:
    case ErrorCause::TiffPhotometric:
    case ErrorCause::TiffTiled:
    case ErrorCause::TiffFillOrder:
    case ErrorCause::TiffPlanar:
    case ErrorCause::TiffBigTiff: return true;
    default: return false;
    }
}

TBitmap ReadTiffThroughLibrary(TTiffSource& source)
{
    SilenceLibrary();
    Client client(source);
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) throw EngineError(ErrorCause::TiffFailed, ErrorCause::OutOfMemory);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibraryAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &client);
    // "O": strip and tile tables are read entry by entry as they are needed,
    // so a table that claims millions of entries costs nothing.
    std::unique_ptr<TIFF, TiffCloser> handle(TIFFClientOpenExt("TIFF", "rO", &client, ReadProc, WriteProc, SeekProc,
                                                               CloseProc, SizeProc, MapProc, UnmapProc, options.get()));
    if (!handle) LibraryFailed(client);
    TIFF* tif = handle.get();
    // What libtiff put up with in the directory is no reason to refuse the
    // file; an error while the pixels are read is, even where libtiff goes on.
    client.error.clear(), client.warning.clear();

    std::uint32_t W = 0, H = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &W);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &H);
    std::uint16_t bits = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    std::uint16_t compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT, inkset = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    const std::string depth = std::to_string(unsigned{bits} * spp);
    if (spp == 0 || spp > kMaxSamples || bits == 0) TiffFail(ErrorCause::TiffBitDepth, depth);
    const bool separate = planar == PLANARCONFIG_SEPARATE && spp > 1;
    const unsigned planeCount = separate ? spp : 1;

    try {
        CheckImageSize(W, H);
        if (W == 0 || H == 0) return TBitmap(static_cast<int>(W), static_cast<int>(H), pf24bit);

        // Data that cannot be in the file is refused before anything is allocated.
        std::uint64_t decoded;
        if (TIFFIsTiled(tif)) {
            std::uint32_t tw = 0, th = 0;
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
            decoded = Times(TIFFTileSize64(tif), TIFFNumberOfTiles(tif));
            CheckPlausible(decoded, source.Size(), MaxRatio(compression));
            CheckImageSize(tw, th);
        } else {
            decoded = Times(Times(TIFFScanlineSize64(tif), H), planeCount);
            CheckPlausible(decoded, source.Size(), MaxRatio(compression));
        }
        // A strip or tile that reaches past the end: the file was cut.
        const std::uint32_t striles = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        for (std::uint32_t i = 0; i < striles; ++i) {
            const std::uint64_t at = TIFFGetStrileOffset(tif, i), count = TIFFGetStrileByteCount(tif, i);
            if (at > source.Size() || count > source.Size() - at) throw EngineError(ErrorCause::Truncated);
        }
    } catch (const EngineError& e) {
        throw AsTiffFailure(e);
    }

    const bool floating = format == SAMPLEFORMAT_IEEEFP && (bits == 32 || bits == 64);
    const bool integers = (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID) && bits <= 32;
    const bool numbers = floating || integers;
    auto needs = [&](bool samples, bool layout) {
        if (!samples) TiffFail(ErrorCause::TiffSampleFormat, std::to_string(format), std::to_string(bits));
        if (!layout) TiffFail(ErrorCause::TiffPhotometric, std::to_string(photometric), depth);
    };
    Kind kind = Kind::Rgba;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        needs(numbers, true);
        kind = integers && spp == 1 && bits == 1 ? Kind::Bilevel : integers && spp == 1 && bits == 4 ? Kind::Gray4 : Kind::Gray;
        break;
    case PHOTOMETRIC_PALETTE:
        needs(integers, bits <= 16);
        kind = Kind::Palette;
        break;
    case PHOTOMETRIC_RGB:
        needs(numbers, spp >= 3);
        kind = Kind::Rgb;
        break;
    case PHOTOMETRIC_SEPARATED:
        needs(numbers, spp >= 4 && inkset == INKSET_CMYK);
        kind = Kind::Cmyk;
        break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
        needs(integers, (bits == 8 || bits == 16) && spp >= 3);
        kind = Kind::Lab;
        break;
    case PHOTOMETRIC_YCBCR:
        // libjpeg turns JPEG's YCbCr into RGB itself, subsampling included.
        if (compression == COMPRESSION_JPEG && !separate && bits == 8) {
            if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) LibraryFailed(client);
            kind = Kind::Rgb;
        }
        break;
    default: break;
    }
    if (compression == COMPRESSION_OJPEG) kind = Kind::Rgba;
    if (kind == Kind::Rgba) {
        char why[1024] = "";
        needs(true, TIFFRGBAImageOK(tif, why));
    }

    const TPixelFormat pf = kind == Kind::Bilevel                     ? pf1bit
                            : kind == Kind::Gray4                     ? pf4bit
                            : kind == Kind::Gray                      ? pf8bit
                            : kind == Kind::Palette && bits <= 8 ? pf8bit
                                                                      : pf24bit;
    const int w = static_cast<int>(W), h = static_cast<int>(H);
    TBitmap bmp(w, h, pf);
    auto& pal = bmp.Palette();
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    std::vector<TPaletteEntry> colors;
    if (kind == Kind::Bilevel) {
        // As the own decoder: stored bits are the file's inverted, the palette keeps the colours.
        pal = GrayPalette(2, !whiteIsZero);
    } else if (kind == Kind::Gray4) {
        pal = GrayPalette(16);
    } else if (kind == Kind::Gray) {
        pal = GrayPalette(256, whiteIsZero);
    } else if (kind == Kind::Palette) {
        std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) TiffFail(ErrorCause::TiffColorMap);
        // 16-bit components to 8 as the own decoder scales them.
        auto c8 = [](std::uint16_t v) { return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u); };
        colors.resize(std::size_t{1} << bits);
        for (std::size_t i = 0; i < colors.size(); ++i) colors[i] = {c8(r[i]), c8(g[i]), c8(b[i])};
        if (pf == pf8bit) pal = colors;
    }

    if (kind == Kind::Rgba) {
        char why[1024] = "";
        TIFFRGBAImage img;
        if (!TIFFRGBAImageBegin(&img, tif, 1, why)) {
            if (client.error.empty()) client.error = why;
            LibraryFailed(client);
        }
        // Rows as stored: the orientation is applied below, for all roads alike.
        img.req_orientation = ORIENTATION_TOPLEFT;
        img.orientation = ORIENTATION_TOPLEFT;
        std::vector<std::uint32_t> raster(std::size_t{W} * H);
        const int ok = TIFFRGBAImageGet(&img, raster.data(), W, H);
        TIFFRGBAImageEnd(&img);
        if (!ok || !client.error.empty()) LibraryFailed(client);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* dst = bmp.ScanLine(y);
            const std::uint32_t* src = raster.data() + static_cast<std::size_t>(y) * W;
            for (std::uint32_t x = 0; x < W; ++x, dst += 3) {
                dst[0] = static_cast<std::uint8_t>(TIFFGetB(src[x]));
                dst[1] = static_cast<std::uint8_t>(TIFFGetG(src[x]));
                dst[2] = static_cast<std::uint8_t>(TIFFGetR(src[x]));
            }
        }
        return Oriented(std::move(bmp), orientation);
    }

    const Samples S{bits, spp, !separate, floating};
    const std::size_t R = bmp.RowBytes();
    ForEachRow(tif, client, W, H, planeCount, [&](std::uint32_t y, const std::uint8_t* const* planes) {
        std::uint8_t* dst = bmp.ScanLine(static_cast<int>(y));
        switch (kind) {
        case Kind::Bilevel:
            for (std::size_t k = 0; k < R; ++k) dst[k] = static_cast<std::uint8_t>(~planes[0][k]);
            break;
        case Kind::Gray4:
            for (std::size_t k = 0; k < R; ++k) dst[k] = whiteIsZero ? static_cast<std::uint8_t>(~planes[0][k]) : planes[0][k];
            if (W % 2) dst[R - 1] &= 0xF0;
            break;
        case Kind::Gray:
            for (std::uint32_t x = 0; x < W; ++x) dst[x] = S.Byte(planes, x, 0);
            break;
        case Kind::Palette:
            if (pf == pf8bit) {
                for (std::uint32_t x = 0; x < W; ++x) dst[x] = static_cast<std::uint8_t>(S.Int(planes, x, 0));
            } else {
                for (std::uint32_t x = 0; x < W; ++x, dst += 3) {
                    const TPaletteEntry& e = colors[S.Int(planes, x, 0)];
                    dst[0] = e.B, dst[1] = e.G, dst[2] = e.R;
                }
            }
            break;
        case Kind::Rgb:
            for (std::uint32_t x = 0; x < W; ++x, dst += 3) {
                dst[0] = S.Byte(planes, x, 2), dst[1] = S.Byte(planes, x, 1), dst[2] = S.Byte(planes, x, 0);
            }
            break;
        case Kind::Cmyk:
            for (std::uint32_t x = 0; x < W; ++x, dst += 3) {
                const double k = 1.0 - S.Unit(planes, x, 3);
                dst[0] = Unit8((1.0 - S.Unit(planes, x, 2)) * k);
                dst[1] = Unit8((1.0 - S.Unit(planes, x, 1)) * k);
                dst[2] = Unit8((1.0 - S.Unit(planes, x, 0)) * k);
            }
            break;
        case Kind::Lab:
            for (std::uint32_t x = 0; x < W; ++x, dst += 3) {
                const std::uint32_t v0 = S.Int(planes, x, 0), v1 = S.Int(planes, x, 1), v2 = S.Int(planes, x, 2);
                // CIELab stores a* and b* signed, ICCLab with 128 added.
                const bool cie = photometric == PHOTOMETRIC_CIELAB;
                double L, a, b;
                if (bits == 8) {
                    L = v0 * 100.0 / 255.0;
                    a = cie ? static_cast<std::int8_t>(v1) : v1 - 128.0;
                    b = cie ? static_cast<std::int8_t>(v2) : v2 - 128.0;
                } else {
                    L = v0 * 100.0 / (cie ? 65535.0 : 65280.0);
                    a = (cie ? static_cast<std::int16_t>(v1) : v1 - 32768.0) / 256.0;
                    b = (cie ? static_cast<std::int16_t>(v2) : v2 - 32768.0) / 256.0;
                }
                std::uint8_t rgb[3];
                LabToRgb(L, a, b, rgb);
                dst[0] = rgb[2], dst[1] = rgb[1], dst[2] = rgb[0];
            }
            break;
        case Kind::Rgba: break;
        }
    });
    if (!client.error.empty()) LibraryFailed(client);
    return Oriented(std::move(bmp), orientation);
}

}  // namespace lorvane
