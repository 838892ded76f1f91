// Pictures to build bitmaps from, and to compare any decoded picture with,
// pixel for pixel: a bitmap of any format, a netpbm or Ghostscript raster, or
// colours written out by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "common/Pnm.h"
#include "graphics/Bitmap.h"
#include "graphics/RowSource.h"

namespace lorvane::test {

// Colours, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<TPaletteEntry> pixels;

    Picture() = default;
    Picture(int w, int h, std::vector<TPaletteEntry> colors) : width(w), height(h), pixels(std::move(colors))
    {
        EXPECT_EQ(pixels.size(), Count()) << "a picture of " << w << " x " << h;
        pixels.resize(Count());
    }
    // Both implicit: what a reader or a peer tool decoded compares directly.
    Picture(const TBitmap& b) : width(b.Width()), height(b.Height()), pixels(Count())  // NOLINT
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) at(x, y) = b.PixelColor(x, y);
    }
    Picture(const Raster& r) : width(r.width), height(r.height), pixels(Count())  // NOLINT: gray as r = g = b
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = r.at(x, y);
                at(x, y) = r.channels == 1 ? TPaletteEntry{p[0], p[0], p[0]} : TPaletteEntry{p[0], p[1], p[2]};
            }
    }

    TPaletteEntry& at(int x, int y) { return pixels[Index(x, y)]; }
    const TPaletteEntry& at(int x, int y) const { return pixels[Index(x, y)]; }

private:
    std::size_t Count() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
};

inline TPaletteEntry Gray(int level)
{
    const auto g = static_cast<std::uint8_t>(level);
    return {g, g, g};
}

// Gray levels, top row first.
inline Picture Grays(int width, int height, const std::vector<int>& levels)
{
    std::vector<TPaletteEntry> colors;
    for (int g : levels) colors.push_back(Gray(g));
    return Picture(width, height, std::move(colors));
}

// The same size and every channel within tolerance; a failure names the
// first few pixels that differ and how many do.
inline ::testing::AssertionResult SamePixels(const Picture& got, const Picture& want, int tolerance = 0)
{
    if (got.width != want.width || got.height != want.height)
        return ::testing::AssertionFailure() << "the picture is " << got.width << " x " << got.height << ", expected "
                                             << want.width << " x " << want.height;
    auto off = [&](int g, int w) { return std::abs(g - w) > tolerance; };
    auto show = [](const TPaletteEntry& e) {
        return std::to_string(e.R) + " " + std::to_string(e.G) + " " + std::to_string(e.B);
    };
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    int wrong = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const TPaletteEntry g = got.at(x, y), w = want.at(x, y);
            if (!off(g.R, w.R) && !off(g.G, w.G) && !off(g.B, w.B)) continue;
            if (wrong == 0) result = ::testing::AssertionFailure();
            if (++wrong <= 5) result << "pixel " << x << "," << y << ": " << show(g) << " != " << show(w) << "\n";
        }
    if (wrong > 5) result << wrong << " pixels differ";
    return result;
}

// The same format, palette and bytes in every row: for what must be the very
// same bitmap, not only look the same.
inline ::testing::AssertionResult SameBitmap(const TBitmap& got, const TBitmap& want)
{
    if (got.Width() != want.Width() || got.Height() != want.Height() || got.PixelFormat() != want.PixelFormat())
        return ::testing::AssertionFailure() << "the bitmap is " << got.Width() << " x " << got.Height() << " in format "
                                             << got.PixelFormat() << ", expected " << want.Width() << " x " << want.Height()
                                             << " in format " << want.PixelFormat();
    if (got.Palette() != want.Palette())
        return ::testing::AssertionFailure() << "the palettes differ (" << got.Palette().size() << " and "
                                             << want.Palette().size() << " entries)";
    for (int y = 0; y < want.Height(); ++y)
        for (std::size_t i = 0; i < want.RowBytes(); ++i)
            if (got.ScanLine(y)[i] != want.ScanLine(y)[i])
                return ::testing::AssertionFailure() << "row " << y << " differs at byte " << i << ": "
                                                     << int(got.ScanLine(y)[i]) << " != " << int(want.ScanLine(y)[i]);
    return ::testing::AssertionSuccess();
}

// The picture as a 24-bit bitmap.
inline TBitmap Bitmap24(const Picture& p)
{
    TBitmap b(p.width, p.height, pf24bit);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            std::uint8_t* q = b.ScanLine(y) + 3 * x;
            const TPaletteEntry& e = p.at(x, y);
            q[0] = e.B, q[1] = e.G, q[2] = e.R;
        }
    return b;
}

// Every byte from a seeded generator, below range; the format's own palette
// unless one is given.
inline TBitmap Noise(int width, int height, TPixelFormat format, unsigned seed, std::vector<TPaletteEntry> palette = {},
                     unsigned range = 256)
{
    TBitmap b(width, height, format);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < b.RowBytes(); ++i) b.ScanLine(y)[i] = static_cast<std::uint8_t>(random() % range);
    if (!palette.empty()) b.Palette() = std::move(palette);
    return b;
}

inline std::vector<TPaletteEntry> RandomPalette(std::size_t entries, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<TPaletteEntry> palette(entries);
    for (auto& e : palette)
        e = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
    return palette;
}

// Every row a source hands over, put back in place as a bitmap.
inline TBitmap AllRows(TRowSource& rows)
{
    TBitmap b(rows.Width(), rows.Height(), rows.PixelFormat());
    b.Palette() = rows.Palette();
    for (int y = rows.Height() - 1; y >= 0; --y) {
        const std::uint8_t* row = rows.NextRowUp();
        std::copy_n(row, b.RowBytes(), b.ScanLine(y));
    }
    return b;
}

}  // namespace lorvane::test
