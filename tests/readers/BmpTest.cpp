// The BMP reader on run-length data that lies about where its pixels go.
#include <gtest/gtest.h>

#include "common/Bytes.h"
#include "common/TempDir.h"
#include "readers/BmpImage.h"
#include "support/Error.h"
#include "support/Stream.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// File header, 40-byte info header, a gray palette of 2^bits entries, pixels.
Bytes Bmp(int width, int height, unsigned bits, unsigned compression, const Bytes& pixels)
{
    const unsigned colors = 1u << bits;
    const std::uint32_t offBits = 14 + 40 + 4 * colors;
    ByteBuilder b;
    b.text("BM").u32(static_cast<std::uint32_t>(offBits + pixels.size())).u32(0).u32(offBits);
    b.u32(40).u32(static_cast<std::uint32_t>(width)).u32(static_cast<std::uint32_t>(height)).u16(1).u16(bits);
    b.u32(compression).u32(static_cast<std::uint32_t>(pixels.size())).u32(2835).u32(2835).u32(colors).u32(0);
    for (unsigned i = 0; i < colors; ++i) b.u8(i).u8(i).u8(i).u8(0);
    return b.bytes(pixels).b;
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
    const std::vector<std::vector<int>> kTopFirst = {{0, 0, 0}, {0, 9, 0}, {0, 0, 0}, {0, 0, 0}, {7, 7, 0}};
    test::TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Bmp(3, 5, c.bits, c.compression, c.data);
        TMemoryStream s(file);
        const TBitmap bmp = LoadBmp(s);
        ASSERT_EQ(bmp.Height(), 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(bmp.PixelColor(x, y).R, kTopFirst[y][x]) << x << "," << y;
        // The row source hands over the same rows, bottom row first.
        const std::string path = dir.file(std::string(c.name) + ".bmp");
        test::WriteFileBytes(path, std::string(file.begin(), file.end()));
        auto rows = OpenBmpRows(path);
        ASSERT_EQ(rows->PixelFormat(), bmp.PixelFormat());
        for (int y = 4; y >= 0; --y) {
            const std::uint8_t* row = rows->NextRowUp();
            EXPECT_EQ(Bytes(row, row + bmp.RowBytes()), Bytes(bmp.ScanLine(y), bmp.ScanLine(y) + bmp.RowBytes())) << y;
        }
    }
}
