// The bitmap every reader delivers and the EPS writer takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace lorvane {

enum TPixelFormat {
    pfDevice,  // no layout of its own; only as "not yet set"
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,  // 5-5-5, little-endian 16-bit words, top bit unused
    pf16bit,  // 5-6-5, little-endian 16-bit words
    pf24bit,  // B, G, R
    pf32bit,  // B, G, R, fourth byte
    pfCustom,
};

struct TPaletteEntry {
    std::uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

// Scan line 0 is the top row. Rows are packed to whole bytes, without the
// four-byte alignment of a device-independent bitmap. In 1- and 4-bit rows the
// leftmost pixel sits in the most significant bits.
class TBitmap {
public:
    TBitmap() = default;
    // Pixels start zeroed. Throws EngineError(ImageSize) when the size
    // cannot be held.
    TBitmap(int width, int height, TPixelFormat format);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    TBitmap(TBitmap&& other) noexcept = default;
    TBitmap& operator=(TBitmap&& other) noexcept = default;

    int Width() const { return width_; }
    int Height() const { return height_; }
    TPixelFormat PixelFormat() const { return format_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    std::size_t RowBytes() const { return rowBytes_; }
    std::size_t ByteSize() const { return rowBytes_ * static_cast<std::size_t>(height_); }

    std::uint8_t* ScanLine(int y) { return pixels_.get() + rowBytes_ * static_cast<std::size_t>(y); }
    const std::uint8_t* ScanLine(int y) const
    {
        return pixels_.get() + rowBytes_ * static_cast<std::size_t>(y);
    }

    // Up to 256 entries; only indexed formats use it.
    std::vector<TPaletteEntry>& Palette() { return palette_; }
    const std::vector<TPaletteEntry>& Palette() const { return palette_; }

    // New size, same format; pixels start zeroed.
    void SetSize(int width, int height);
    // Converts the pixels. Any format goes to 15, 16, 24 or 32 bits; 1- and
    // 4-bit go to 4 (from 1) and 8 bits keeping their palette. Other ways
    // throw EngineError(BadPixelFormat).
    void SetPixelFormat(TPixelFormat format);

    // The colour of one pixel in any format; an index beyond the palette is black.
    TPaletteEntry PixelColor(int x, int y) const { return ColorAt(ScanLine(y), format_, palette_, x); }

    // The same for pixel x of a row of the given format.
    static TPaletteEntry ColorAt(const std::uint8_t* row, TPixelFormat format, const std::vector<TPaletteEntry>& palette,
                                 int x);
    // One row of width pixels from one format to another, as SetPixelFormat
    // converts every row (the same ways, the same errors).
    static void ConvertRow(const std::uint8_t* src, TPixelFormat from, const std::vector<TPaletteEntry>& palette,
                           std::uint8_t* dst, TPixelFormat to, int width);

    static int BitsPerPixel(TPixelFormat format);
    // Bytes of one row, or 0 when the width cannot be held.
    static std::size_t RowBytesFor(int width, TPixelFormat format);

private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    void Allocate(int width, int height, TPixelFormat format);

    int width_ = 0, height_ = 0;
    TPixelFormat format_ = pfDevice;
    std::size_t rowBytes_ = 0;
    std::unique_ptr<std::uint8_t[], FreeDeleter> pixels_;
    std::vector<TPaletteEntry> palette_;
};

// Item index of the rotation choice: 0°, 90°, 180°, 270°. trLeft turns the
// picture a quarter turn clockwise as seen on screen.
enum TRotate { trNone = 0, trLeft = 1, trTurn = 2, trRight = 3 };

// Turns the bitmap; its format and palette stay. An empty bitmap stays as it
// is; pfDevice and pfCustom throw EngineError(BadPixelFormat).
void RotateBitmap(TBitmap& bitmap, TRotate rotate);

// Levels (2 to 256) evenly spaced grays from black to white, or from white
// to black when inverted.
std::vector<TPaletteEntry> GrayPalette(int levels, bool inverted = false);

// Widens a 5- or 6-bit channel by repeating its top bits, so the largest
// value becomes 255.
inline std::uint8_t Widen5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
inline std::uint8_t Widen6(unsigned v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

}  // namespace lorvane
