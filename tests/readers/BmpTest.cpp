// The BMP reader on run-length data that lies about where its pixels go.
#include <gtest/gtest.h>

#include "common/BmpBuilder.h"
#include "common/Bytes.h"
#include "common/Pixels.h"
#include "common/TempDir.h"
#include "readers/BmpImage.h"
#include "support/Error.h"
#include "support/Stream.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// A 40-byte info header and a gray palette of 2^bits entries.
Bytes Bmp(int width, int height, unsigned bits, unsigned compression, const Bytes& pixels)
{
    return BmpFile({.width = width, .height = height, .bits = bits, .compression = compression,
                    .palette = IndexGrayPalette(1u << bits)},
                   pixels);
}

Bytes Repeat(const Bytes& unit, std::size_t times)
{
    Bytes out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

}  // namespace

// Runs and deltas past the end of a row once let the column counter grow past
// 2^31, turn negative and write far outside the bitmap.
TEST(Bmp, RunLengthPastTheRowEndIsCut)
{
    struct Case {
        const char* name;
        unsigned bits, compression;
        Bytes bottomRow;    // before the bomb: the pixel to find at the bottom
        Bytes bomb;         // repeated until the column would pass 2^31
        std::size_t times;
    };
    const Case kCases[] = {
        {"RLE8 runs", 8, 1, {}, {0xFF, 0x01}, 8'500'000},
        {"RLE4 runs", 4, 2, {}, {0xFF, 0x11}, 8'500'000},
        {"RLE8 deltas", 8, 1, {0x01, 0x01}, {0x00, 0x02, 0xFF, 0x00}, 8'500'000},
        {"RLE4 deltas", 4, 2, {0x01, 0x10}, {0x00, 0x02, 0xFF, 0x00}, 8'500'000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // 1 x 2: the bomb on the bottom row, then a line end and one pixel of
        // 2 on the top row show that decoding goes on at the right place.
        ByteBuilder data;
        data.bytes(c.bottomRow).bytes(Repeat(c.bomb, c.times));
        data.u8(0).u8(0).u8(1).u8(c.bits == 4 ? 0x20 : 0x02).u8(0).u8(1);
        const Bytes file = Bmp(1, 2, c.bits, c.compression, data.b);
        TMemoryStream s(file);
        const TBitmap bmp = LoadBmp(s);
        ASSERT_EQ(bmp.Width(), 1);
        ASSERT_EQ(bmp.Height(), 2);
        EXPECT_EQ(bmp.PixelColor(0, 0).R, 2);
        EXPECT_EQ(bmp.PixelColor(0, 1).R, 1);
    }
}

TEST(Bmp, RunLengthWithinARow)
{
    struct Case {
        const char* name;
        unsigned bits, compression;
        Bytes data;
        std::vector<int> row;  // the bottom row of a 5 x 1 image
    };
    const Case kCases[] = {
        {"run cut at the end", 8, 1, {0x07, 0x03, 0x00, 0x01}, {3, 3, 3, 3, 3}},
        {"delta then a cut run", 8, 1, {0x00, 0x02, 0x03, 0x00, 0x04, 0x09, 0x00, 0x01}, {0, 0, 0, 9, 9}},
        {"delta past the end then a run", 8, 1, {0x00, 0x02, 0x09, 0x00, 0x02, 0x05, 0x00, 0x01}, {0, 0, 0, 0, 0}},
        {"absolute run cut", 8, 1, {0x00, 0x07, 1, 2, 3, 4, 5, 6, 7, 0x00, 0x00, 0x01}, {1, 2, 3, 4, 5}},
        {"RLE4 run cut", 4, 2, {0x09, 0x12, 0x00, 0x01}, {1, 2, 1, 2, 1}},
        {"RLE4 absolute run cut", 4, 2, {0x00, 0x07, 0x12, 0x34, 0x56, 0x70, 0x00, 0x01}, {1, 2, 3, 4, 5}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Bmp(5, 1, c.bits, c.compression, c.data);
        TMemoryStream s(file);
        const TBitmap bmp = LoadBmp(s);
        ASSERT_EQ(bmp.Width(), 5);
        for (int x = 0; x < 5; ++x) EXPECT_EQ(bmp.PixelColor(x, 0).R, c.row[static_cast<std::size_t>(x)]) << x;
    }
}

TEST(Bmp, RunLengthAcrossRows)
{
    // 3 x 5: a run on the bottom row; a delta from the row above it two rows
    // up and one right, a run there; the end of the bitmap before the top
    // row. Rows the data leaves out stay 0, whatever the rows before held.
    struct Case {
        const char* name;
        unsigned bits, compression;
        Bytes data;
    };
    const Case kCases[] = {
        {"RLE8", 8, 1, {2, 7, 0, 0, 0, 2, 1, 2, 1, 9, 0, 0, 0, 1}},
        {"RLE4", 4, 2, {2, 0x77, 0, 0, 0, 2, 1, 2, 1, 0x90, 0, 0, 0, 1}},
    };
    const Picture kTopFirst = Grays(3, 5, {
        0, 0, 0,
        0, 9, 0,
        0, 0, 0,
        0, 0, 0,
        7, 7, 0,
    });
    test::TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Bmp(3, 5, c.bits, c.compression, c.data);
        TMemoryStream s(file);
        const TBitmap bmp = LoadBmp(s);
        EXPECT_TRUE(SamePixels(bmp, kTopFirst));
        // The row source hands over the same rows, bottom row first.
        const std::string path = dir.file(std::string(c.name) + ".bmp");
        test::WriteFileBytes(path, std::string(file.begin(), file.end()));
        EXPECT_TRUE(SameBitmap(AllRows(*OpenBmpRows(path)), bmp));
    }
}

// The layouts other than the plain 40-byte header, each read to the colours
// stated here, by the whole-bitmap loader and by the row source alike.
TEST(Bmp, Layouts)
{
    const TPaletteEntry red{255, 0, 0}, green{0, 255, 0}, black{0, 0, 0}, white{255, 255, 255};
    const std::vector<TPaletteEntry> three = {{200, 10, 20}, {30, 40, 250}, {5, 128, 60}};
    struct Case {
        const char* name;
        BmpLayout layout;
        Bytes pixels;  // stored rows
        TPixelFormat format;
        Picture want;
    };
    const Case kCases[] = {
        // 3-byte palette entries; width and height of 16 bits.
        {"core header, 8 bits", {.width = 3, .height = 2, .bits = 8, .palette = three, .headerSize = 12},
         {2, 1, 0, 0, 0, 1, 2, 0}, pf8bit,
         Picture(3, 2, {three[0], three[1], three[2], three[2], three[1], three[0]})},
        {"top-down, 24 bits", {.width = 2, .height = -2},
         {30, 20, 10, 60, 50, 40, 0, 0, 90, 80, 70, 120, 110, 100, 0, 0}, pf24bit,
         Picture(2, 2, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}})},
        {"top-down, 1 bit", {.width = 3, .height = -2, .bits = 1, .palette = {black, white}},
         {0xA0, 0, 0, 0, 0x60, 0, 0, 0}, pf1bit, Picture(3, 2, {white, black, white, black, white, white})},
        // Uncompressed 16 bits are 5-5-5, the top bit unused.
        {"16 bits", {.width = 3, .height = 1, .bits = 16}, {0x00, 0x7C, 0x10, 0x42, 0xE0, 0x83, 0, 0}, pf15bit,
         Picture(3, 1, {red, {132, 132, 132}, green})},
        {"bit fields 5-6-5", {.width = 3, .height = 1, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}},
         {0x00, 0xF8, 0xE0, 0x07, 0x21, 0x08, 0, 0}, pf16bit, Picture(3, 1, {red, green, {8, 4, 8}})},
        // Other masks: each channel scaled to 8 bits, rounded (11 of 63 is 45, 3 of 31 is 25).
        {"bit fields 6-5-5", {.width = 3, .height = 1, .bits = 16, .compression = 3, .masks = {0xFC00, 0x03E0, 0x001F}},
         {0x00, 0xFC, 0x63, 0x2C, 0x00, 0x00, 0, 0}, pf24bit, Picture(3, 1, {red, {45, 25, 25}, black})},
        {"bit fields 10-10-10 in 32 bits",
         {.width = 2, .height = 1, .bits = 32, .compression = 3, .masks = {0x3FF00000, 0x000FFC00, 0x000003FF}},
         {0x03, 0x00, 0xF8, 0xFF, 0x00, 0xFC, 0x0F, 0x00}, pf24bit, Picture(2, 1, {{255, 128, 1}, green})},
        {"bit fields 8-8-8 in 32 bits",
         {.width = 1, .height = 1, .bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}},
         {0x30, 0x20, 0x10, 0x80}, pf32bit, Picture(1, 1, {{0x10, 0x20, 0x30}})},
        // RLE4: a run alternates its two values from its own start, whatever
        // the column; an absolute run of an odd byte count is padded to a word.
        {"RLE4 runs of 3", {.width = 6, .height = 1, .bits = 4, .compression = 2, .palette = IndexGrayPalette(16)},
         {0x03, 0x12, 0x03, 0x34, 0x00, 0x01}, pf4bit, Grays(6, 1, {1, 2, 1, 3, 4, 3})},
        {"RLE4 absolute run of 3", {.width = 6, .height = 1, .bits = 4, .compression = 2, .palette = IndexGrayPalette(16)},
         {0x00, 0x03, 0x12, 0x30, 0x03, 0x45, 0x00, 0x01}, pf4bit, Grays(6, 1, {1, 2, 3, 4, 5, 4})},
        {"RLE4 absolute run of 5", {.width = 8, .height = 1, .bits = 4, .compression = 2, .palette = IndexGrayPalette(16)},
         {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x03, 0x67, 0x00, 0x01}, pf4bit, Grays(8, 1, {1, 2, 3, 4, 5, 6, 7, 6})},
        {"RLE8 absolute run of 3", {.width = 5, .height = 1, .bits = 8, .compression = 1, .palette = IndexGrayPalette(256)},
         {0x00, 0x03, 9, 8, 7, 0x00, 0x02, 5, 0x00, 0x01}, pf8bit, Grays(5, 1, {9, 8, 7, 5, 5})},
    };
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes file = BmpFile(c.layout, c.pixels);
        TMemoryStream s(file);
        const TBitmap bmp = LoadBmp(s);
        EXPECT_EQ(bmp.PixelFormat(), c.format);
        EXPECT_TRUE(SamePixels(bmp, c.want));
        const std::string path = dir.file("layout.bmp");
        WriteFileBytes(path, std::string(file.begin(), file.end()));
        auto rows = OpenBmpRows(path);
        EXPECT_EQ(rows->PixelFormat(), c.format);
        EXPECT_TRUE(SamePixels(AllRows(*rows), c.want));
    }
}
