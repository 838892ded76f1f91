/*
 * Checks TBitmap's packed row layout, its size limits, its conversions between pixel formats, deep
 * copying, RotateBitmap and GrayPalette. Pixels are written straight into ScanLine rows and read
 * back either as bytes or through PixelColor, so each test fixes both the memory layout and the
 * colour the bytes stand for. Conversions are run by SetPixelFormat after the raw bytes are in
 * place.
 */
#include <gtest/gtest.h>

#include <limits>

#include "graphics/Bitmap.h"
#include "support/Error.h"

using namespace lorvane;

// Rows are packed with no padding: 10 one-bit pixels need ceil(10 / 8) = 2 bytes, three 4-bit
// pixels take 12 bits and so 2 bytes, and three 24-bit pixels take 9 bytes rather than 12.
TEST(Bitmap, RowLayout)
{
    struct Case {
        TPixelFormat pf;
        int width;
        std::size_t rowBytes;
    };
    for (Case c : {Case{pf1bit, 10, 2}, Case{pf4bit, 3, 2}, Case{pf8bit, 3, 3}, Case{pf15bit, 3, 6},
                   Case{pf16bit, 3, 6}, Case{pf24bit, 3, 9}, Case{pf32bit, 3, 12}}) {
        SCOPED_TRACE(c.pf);
        TBitmap b(c.width, 2, c.pf);
        EXPECT_EQ(b.RowBytes(), c.rowBytes);
        // The distance between two scan lines equals RowBytes and is positive, so rows lie one
        // after another with row 0 first in memory.
        EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), static_cast<std::ptrdiff_t>(c.rowBytes));
    }
}

TEST(Bitmap, RefusesSizesItCannotHold)
{
    // kMax by kMax at four bytes a pixel is more than any size can hold, and a negative width is
    // refused, while a 0 by 0 bitmap is allowed.
    constexpr int kMax = std::numeric_limits<int>::max();
    EXPECT_THROW(TBitmap(kMax, kMax, pf32bit), EngineError);
    EXPECT_THROW(TBitmap(-1, 5, pf8bit), EngineError);
    EXPECT_NO_THROW(TBitmap(0, 0, pf24bit));
}

TEST(Bitmap, DirectFormatsToTrueColour)
{
    // One pixel each: 5-5-5 and 5-6-5 widen by repeating top bits, 32-bit drops its fourth byte.
    struct Case {
        const char* name;
        TPixelFormat pf;
        std::vector<std::uint8_t> bytes;
        TPaletteEntry rgb;
    };
    // In the 16-bit 16,32,16 case the bytes 0x10 0x84 are read little-endian as 0x8410, which
    // splits into red 10000, green 100000 and blue 10000. Repeating the top bits gives 10000100 =
    // 132 and 10000010 = 130. In the 32-bit case the bytes are blue, green, red and a dropped
    // fourth byte.
    const Case kCases[] = {
        {"15-bit white", pf15bit, {0xFF, 0x7F}, {255, 255, 255}},
        {"15-bit 1,2,3", pf15bit, {0x43, 0x04}, {8, 16, 24}},
        {"16-bit white", pf16bit, {0xFF, 0xFF}, {255, 255, 255}},
        {"16-bit green 63", pf16bit, {0xE0, 0x07}, {0, 255, 0}},
        {"16-bit 16,32,16", pf16bit, {0x10, 0x84}, {132, 130, 132}},
        {"32-bit", pf32bit, {3, 2, 1, 0}, {1, 2, 3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TBitmap b(1, 1, c.pf);
        std::copy(c.bytes.begin(), c.bytes.end(), b.ScanLine(0));
        b.SetPixelFormat(pf24bit);
        ASSERT_EQ(b.PixelFormat(), pf24bit);
        const std::uint8_t* p = b.ScanLine(0);
        // 24-bit pixels are stored blue, green, red, so the entry is built from the bytes in
        // reverse order.
        EXPECT_EQ((TPaletteEntry{p[2], p[1], p[0]}), c.rgb);
    }
}

TEST(Bitmap, IndexedWideningKeepsPalette)
{
    // Four-bit pixels fill each byte high nibble first: 0x1F holds pixels 1 and 15, and 0x20 holds
    // pixel 2. Widening gives one index per byte, and the 16-entry palette stays as it was.
    TBitmap b(3, 1, pf4bit);
    b.ScanLine(0)[0] = 0x1F;
    b.ScanLine(0)[1] = 0x20;
    b.Palette().assign(16, {});
    b.Palette()[15] = {9, 8, 7};
    b.SetPixelFormat(pf8bit);
    EXPECT_EQ(b.ScanLine(0)[0], 1);
    EXPECT_EQ(b.ScanLine(0)[1], 15);
    EXPECT_EQ(b.ScanLine(0)[2], 2);
    EXPECT_EQ(b.Palette().size(), 16u);
    EXPECT_EQ(b.PixelColor(1, 0), (TPaletteEntry{9, 8, 7}));

    // One-bit pixels run from the top bit: 0x81 gives 1, six zeros and 1, and the top bit of 0x80
    // gives the ninth pixel.
    TBitmap one(9, 1, pf1bit);
    one.ScanLine(0)[0] = 0x81;
    one.ScanLine(0)[1] = 0x80;
    one.SetPixelFormat(pf8bit);
    EXPECT_EQ(std::vector<std::uint8_t>(one.ScanLine(0), one.ScanLine(0) + 9),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 1, 1}));
    // Narrowing a true-colour bitmap to an indexed format throws.
    EXPECT_THROW(TBitmap(1, 1, pf24bit).SetPixelFormat(pf8bit), EngineError);
}

TEST(Bitmap, CopiesAreDeep)
{
    TBitmap a(2, 2, pf8bit);
    a.ScanLine(1)[1] = 42;
    TBitmap b = a;
    b.ScanLine(1)[1] = 7;
    // Writing through b must leave a untouched. The palette check relies on a fresh 8-bit bitmap
    // having an entry 0 that is not already {1, 1, 1}.
    b.Palette()[0] = {1, 1, 1};
    EXPECT_EQ(a.ScanLine(1)[1], 42);
    EXPECT_NE(a.Palette()[0], b.Palette()[0]);
}

// Every pixel lands where the turn puts it, in every format a bitmap holds,
// sub-byte ones included; the writer's rotation only forwards here.
TEST(RotateBitmap, EveryFormatEveryTurn)
{
    // Six pixels with distinct colours are laid out with pixel i at row i / 3, column i % 3. The
    // direct formats are made by converting copies of this base.
    TBitmap base(3, 2, pf24bit);
    for (int i = 0; i < 6; ++i) {
        std::uint8_t* p = base.ScanLine(i / 3) + 3 * (i % 3);
        p[0] = static_cast<std::uint8_t>(40 * i), p[1] = static_cast<std::uint8_t>(255 - 40 * i), p[2] = static_cast<std::uint8_t>(i % 2 ? 255 : 0);
    }
    std::vector<TBitmap> kinds;
    for (TPixelFormat pf : {pf15bit, pf16bit, pf24bit, pf32bit}) {
        kinds.push_back(base);
        kinds.back().SetPixelFormat(pf);
    }
    for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit}) {
        TBitmap b(3, 2, pf);
        // A gray ramp with one entry per index gives every pixel value a colour that PixelColor
        // can compare.
        b.Palette() = GrayPalette(1 << TBitmap::BitsPerPixel(pf));
        const int bits = TBitmap::BitsPerPixel(pf), levels = 1 << bits;
        for (int i = 0; i < 6; ++i) {
            // Indexed pixels get the values (5i + 1) mod levels, and each is ORed into its byte at
            // a bit offset counted from the top bit. For 4 bits, x = 1 lands at shift 8 - 4 - 4 =
            // 0, the low nibble.
            const int x = i % 3, v = (i * 5 + 1) % levels;
            b.ScanLine(i / 3)[x * bits / 8] |= static_cast<std::uint8_t>(v << (8 - bits - (x * bits) % 8));
        }
        kinds.push_back(std::move(b));
    }
    for (const TBitmap& before : kinds) {
        for (TRotate r : {trNone, trLeft, trTurn, trRight}) {
            SCOPED_TRACE(testing::Message() << "format " << before.PixelFormat() << ", turn " << r);
            TBitmap turned = before;
            RotateBitmap(turned, r);
            ASSERT_EQ(turned.PixelFormat(), before.PixelFormat());
            // A quarter turn swaps the sides, so the 3 by 2 picture becomes 2 by 3.
            const bool quarter = r == trLeft || r == trRight;
            ASSERT_EQ(turned.Width(), quarter ? 2 : 3);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) {
                    // trLeft is a quarter turn clockwise on screen.
                    const int nx = r == trLeft ? 1 - y : r == trTurn ? 2 - x : r == trRight ? y : x;
                    const int ny = r == trLeft ? x : r == trTurn ? 1 - y : r == trRight ? 2 - x : y;
                    // Under trLeft, pixel (0, 0) goes to (1, 0), top left to top right. Under
                    // trRight it goes to (0, 2), and trTurn sends (x, y) to (2 - x, 1 - y).
                    EXPECT_EQ(turned.PixelColor(nx, ny), before.PixelColor(x, y)) << x << "," << y;
                }
        }
    }
    // Rotating a default-constructed, empty bitmap leaves it empty rather than failing.
    TBitmap empty;
    RotateBitmap(empty, trLeft);
    EXPECT_TRUE(empty.Empty());
}

TEST(GrayPalette, EvenStepsEitherWay)
{
    // Levels are spread evenly from black to white, so 16 levels step by 255 / 15 = 17. Passing
    // true runs the ramp down from white, so entry 1 of 256 is 254.
    EXPECT_EQ(GrayPalette(2), (std::vector<TPaletteEntry>{{0, 0, 0}, {255, 255, 255}}));
    EXPECT_EQ(GrayPalette(16)[1], (TPaletteEntry{17, 17, 17}));
    EXPECT_EQ(GrayPalette(256, true)[1], (TPaletteEntry{254, 254, 254}));
    EXPECT_EQ(GrayPalette(256).size(), 256u);
}
