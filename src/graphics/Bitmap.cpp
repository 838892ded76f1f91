/*
 * Keeps a picture as one zero-filled `calloc` block of rows, each row rounded up to whole bytes,
 * plus a palette for indexed formats. Allocate sizes and checks every block, and the constructor,
 * SetSize, copying and format changes all go through it. ColorAt decodes any pixel to RGB, and
 * ConvertRow re-encodes a row through it, except that indexed targets copy indexes unchanged.
 * SetPixelFormat applies ConvertRow to every row of a new bitmap, and RotateBitmap builds a turned
 * copy; both then move the result in. Failures throw EngineError.
 */
#include "graphics/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "support/Error.h"

namespace lorvane {

namespace {

// Beyond this a single bitmap is refused outright, whatever memory there is.
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 40;

bool IsIndexed(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf8bit; }

std::vector<TPaletteEntry> DefaultPalette(TPixelFormat f)
{
    // Indexed formats start with a gray ramp of 2^bits entries: 2 for pf1bit, 16 for pf4bit, 256
    // for pf8bit. Other formats get no palette.
    return IsIndexed(f) ? GrayPalette(1 << TBitmap::BitsPerPixel(f)) : std::vector<TPaletteEntry>{};
}

std::string SizeText(int w, int h)
{
    return std::to_string(w) + " x " + std::to_string(h);
}

}  // namespace

int TBitmap::BitsPerPixel(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
    }
}

// Whole bits are rounded up to bytes with no further padding: 10 pixels at 1 bit take (10+7)/8 = 2
// bytes, and 5 pixels at 24 bits take 15. The 64-bit product keeps width times 32 from overflowing
// int. A negative width or a format with no bit depth gives 0.
std::size_t TBitmap::RowBytesFor(int width, TPixelFormat format)
{
    int bpp = BitsPerPixel(format);
    if (width < 0 || bpp == 0) return 0;
    std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<unsigned>(bpp);
    return static_cast<std::size_t>((bits + 7) / 8);
}

TBitmap::TBitmap(int width, int height, TPixelFormat format) { Allocate(width, height, format); }

void TBitmap::Allocate(int width, int height, TPixelFormat format)
{
    if (width < 0 || height < 0 || BitsPerPixel(format) == 0)
        throw EngineError(ErrorCause::ImageSize, SizeText(width, height));
    std::size_t row = RowBytesFor(width, format);
    // The product is checked in 64 bits before any cast, so rows times height cannot wrap. The
    // size_t test also matters where size_t is narrower than 64 bits.
    std::uint64_t total = static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(height);
    if (total > kMaxBitmapBytes || total > std::numeric_limits<std::size_t>::max())
        throw EngineError(ErrorCause::ImageSize, SizeText(width, height));
    std::unique_ptr<std::uint8_t[], FreeDeleter> pixels;
    // A zero-byte picture keeps a null pixel pointer. Otherwise `calloc` hands out zeroed memory,
    // which RotateBitmap's OR-ing of sub-byte pixels depends on.
    if (total) {
        pixels.reset(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(total), 1)));
        if (!pixels) throw EngineError(ErrorCause::ImageSize, SizeText(width, height));
    }
    // The palette survives when the format stays the same and the palette is not empty, so SetSize
    // keeps a custom palette.
    if (format != format_ || palette_.empty()) palette_ = DefaultPalette(format);
    // Members change only after every throw has been passed, so a failed Allocate leaves the
    // bitmap as it was.
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
    format_ = format;
    rowBytes_ = row;
}

TBitmap::TBitmap(const TBitmap& other) { *this = other; }

TBitmap& TBitmap::operator=(const TBitmap& other)
{
    if (this == &other) return *this;
    // The copy is built aside and moved in, so a throwing Allocate leaves *this untouched. For a
    // pfDevice source only the palette is carried over.
    TBitmap copy;
    if (other.format_ != pfDevice) {
        copy.Allocate(other.width_, other.height_, other.format_);
        if (other.ByteSize()) std::memcpy(copy.pixels_.get(), other.pixels_.get(), other.ByteSize());
    }
    copy.palette_ = other.palette_;
    *this = std::move(copy);
    return *this;
}

void TBitmap::SetSize(int width, int height)
{
    // A pfDevice bitmap has no bit depth, so it is resized as 24-bit.
    Allocate(width, height, format_ == pfDevice ? pf24bit : format_);
}

// An index past the end of the palette yields a default entry instead of reading out of bounds.
// 15- and 16-bit pixels are little-endian, and 24- and 32-bit pixels are stored B, G, R.
TPaletteEntry TBitmap::ColorAt(const std::uint8_t* row, TPixelFormat format, const std::vector<TPaletteEntry>& palette,
                               int x)
{
    auto index = [&](unsigned i) {
        return i < palette.size() ? palette[i] : TPaletteEntry{};
    };
    auto xs = static_cast<std::size_t>(x);
    switch (format) {
    case pf1bit: return index((row[xs >> 3] >> (7 - (xs & 7))) & 1);
    case pf4bit: return index((xs & 1) ? row[xs >> 1] & 0x0F : row[xs >> 1] >> 4);
    case pf8bit: return index(row[xs]);
    case pf15bit: {
        unsigned v = row[2 * xs] | (row[2 * xs + 1] << 8);
        return {Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31)};
    }
    case pf16bit: {
        unsigned v = row[2 * xs] | (row[2 * xs + 1] << 8);
        return {Widen5((v >> 11) & 31), Widen6((v >> 5) & 63), Widen5(v & 31)};
    }
    case pf24bit: return {row[3 * xs + 2], row[3 * xs + 1], row[3 * xs]};
    case pf32bit: return {row[4 * xs + 2], row[4 * xs + 1], row[4 * xs]};
    default: return {};
    }
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == format_) return;
    if (BitsPerPixel(format) == 0)
        throw EngineError(ErrorCause::BadPixelFormat, std::to_string(format));
    // A pfDevice bitmap has no pixels to convert, so the new format is simply allocated, with
    // zeroed pixels.
    if (format_ == pfDevice) {
        Allocate(width_, height_, format);
        return;
    }
    TBitmap out(width_, height_, format);
    // Indexes are copied, not remapped, so the target must be indexed from an indexed source of no
    // more bits, and it takes the source palette.
    if (IsIndexed(format)) {
        if (!IsIndexed(format_) || BitsPerPixel(format_) > BitsPerPixel(format))
            throw EngineError(ErrorCause::NoPaletteReduction);
        out.palette_ = palette_;
    }
    for (int y = 0; y < height_; ++y) ConvertRow(ScanLine(y), format_, palette_, out.ScanLine(y), format, width_);
    *this = std::move(out);
}

void TBitmap::ConvertRow(const std::uint8_t* src, TPixelFormat from, const std::vector<TPaletteEntry>& palette,
                         std::uint8_t* dst, TPixelFormat to, int width)
{
    const bool toIndexed = IsIndexed(to);
    if (toIndexed && (!IsIndexed(from) || BitsPerPixel(from) > BitsPerPixel(to)))
        throw EngineError(ErrorCause::NoPaletteReduction);
    const int outBits = BitsPerPixel(to);
    // Indexes of 4 bits are merged into their byte.
    if (outBits == 4) std::memset(dst, 0, RowBytesFor(width, to));
    for (int x = 0; x < width; ++x) {
        auto xs = static_cast<std::size_t>(x);
        if (toIndexed) {
            // For pf4bit, x = 3 reads byte 1 and takes its low nibble, since odd x sits in the low
            // half.
            unsigned v = from == pf1bit ? (src[xs >> 3] >> (7 - (xs & 7))) & 1
                         : from == pf4bit ? ((xs & 1) ? src[xs >> 1] & 0x0F : src[xs >> 1] >> 4)
                                          : src[xs];
            if (outBits == 8) dst[xs] = static_cast<std::uint8_t>(v);
            else dst[xs >> 1] |= static_cast<std::uint8_t>((xs & 1) ? v : v << 4);
            continue;
        }
        TPaletteEntry c = ColorAt(src, from, palette, x);
        switch (to) {
        case pf15bit: {
            unsigned v = ((c.R >> 3) << 10) | ((c.G >> 3) << 5) | (c.B >> 3);
            dst[2 * xs] = static_cast<std::uint8_t>(v);
            dst[2 * xs + 1] = static_cast<std::uint8_t>(v >> 8);
            break;
        }
        case pf16bit: {
            unsigned v = ((c.R >> 3) << 11) | ((c.G >> 2) << 5) | (c.B >> 3);
            dst[2 * xs] = static_cast<std::uint8_t>(v);
            dst[2 * xs + 1] = static_cast<std::uint8_t>(v >> 8);
            break;
        }
        case pf24bit:
            dst[3 * xs] = c.B, dst[3 * xs + 1] = c.G, dst[3 * xs + 2] = c.R;
            break;
        case pf32bit:
            dst[4 * xs] = c.B, dst[4 * xs + 1] = c.G, dst[4 * xs + 2] = c.R;
            // Alpha is kept from a 32-bit source and otherwise set to 255.
            dst[4 * xs + 3] = from == pf32bit ? src[4 * xs + 3] : 255;
            break;
        default:
            throw EngineError(ErrorCause::BadPixelFormat, std::to_string(to));
        }
    }
}

std::vector<TPaletteEntry> GrayPalette(int levels, bool inverted)
{
    // Levels are clamped to 2 through 256 and spread evenly over 0 to 255: n = 4 gives 0, 85, 170,
    // 255. With `inverted`, each value v becomes 255 - v.
    const int n = levels < 2 ? 2 : levels > 256 ? 256 : levels;
    std::vector<TPaletteEntry> pal(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int v = i * 255 / (n - 1);
        const auto g = static_cast<std::uint8_t>(inverted ? 255 - v : v);
        pal[static_cast<std::size_t>(i)] = {g, g, g};
    }
    return pal;
}

void RotateBitmap(TBitmap& bitmap, TRotate rotate)
{
    if (rotate == trNone || bitmap.Empty()) return;
    const TPixelFormat pf = bitmap.PixelFormat();
    if (pf == pfDevice || pf == pfCustom) throw EngineError(ErrorCause::BadPixelFormat, std::to_string(pf));
    const int W = bitmap.Width(), H = bitmap.Height();
    // Only trTurn keeps the width and height; the other turns swap them.
    const bool quarter = rotate != trTurn;
    TBitmap out(quarter ? H : W, quarter ? W : H, pf);
    out.Palette() = bitmap.Palette();
    const int bits = TBitmap::BitsPerPixel(pf);
    const std::size_t bytes = static_cast<std::size_t>(bits / 8);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* src = bitmap.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            int nx, ny;
            switch (rotate) {
            // For W = 3 and H = 2, trLeft sends (0,0) to (1,0). The default case sends (x,y) to
            // (y, W-1-x).
            case trLeft: nx = H - 1 - y, ny = x; break;
            case trTurn: nx = W - 1 - x, ny = H - 1 - y; break;
            default: nx = y, ny = W - 1 - x; break;
            }
            std::uint8_t* dst = out.ScanLine(ny);
            const auto xs = static_cast<std::size_t>(x), ns = static_cast<std::size_t>(nx);
            if (bits < 8) {
                // Sub-byte pixels: the leftmost sits in the most significant bits.
                const std::size_t perByte = static_cast<std::size_t>(8 / bits);
                const unsigned mask = (1u << bits) - 1;
                // The leftmost pixel sits in the high bits. For 1 bit at x = 10 this reads byte 1
                // shifted right by 8 - 1*(2+1) = 5.
                const unsigned v = (src[xs / perByte] >> (8 - bits * static_cast<int>(xs % perByte + 1))) & mask;
                // The target pixel is ORed in, which relies on `out` being zero-filled by
                // Allocate.
                dst[ns / perByte] |= static_cast<std::uint8_t>(v << (8 - bits * static_cast<int>(ns % perByte + 1)));
            } else {
                std::copy_n(src + xs * bytes, bytes, dst + ns * bytes);
            }
        }
    }
    bitmap = std::move(out);
}

}  // namespace lorvane
