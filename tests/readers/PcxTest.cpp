/*
 * Checks the PCX reader on files built byte by byte. Header and Pcx lay out the 128-byte header
 * followed by pixel data and an optional tail, PaletteBlock supplies the 256-colour tail, and Load
 * decodes the result from a memory stream. Row reads back stored bytes, not colours, so the
 * expected rows hold palette indices, packed 1-bit bytes or blue-green-red triples. RefusedFiles
 * checks both the error cause and the message text for each bad header or short file.
 */
#include <gtest/gtest.h>

#include "common/Bytes.h"
#include "common/ThrowCause.h"
#include "readers/PcxImage.h"
#include "support/Error.h"
#include "support/Stream.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// Left, top, right and bottom are inclusive corners: right = 3 with left = 0 gives a width of 4,
// and bottom = 1 gives a height of 2.
struct Header {
    unsigned id = 10, version = 5, bits = 8, planes = 1;
    unsigned left = 0, top = 0, right = 0, bottom = 0;
    unsigned bytesPerLine = 0;  // 0: the pixels' own count
};

// Entry i is (i, 255 - i, i / 2), so entry 7 is (7, 248, 3) and entry 1 is (1, 254, 0). Passing a
// signature of 11 instead of 12 makes the reader refuse the block.
Bytes PaletteBlock(unsigned signature = 12)
{
    ByteBuilder b;
    b.u8(signature);
    for (int i = 0; i < 256; ++i) b.u8(i).u8(255 - i).u8(i / 2);
    return b.b;
}

Bytes Pcx(const Header& h, const Bytes& data, const Bytes& tail)
{
    unsigned width = h.right - h.left + 1;
    // When no override is given, a 1-bit line takes (width + 7) / 8 bytes, so width 10 gives 2.
    // Other depths take one byte per pixel in each plane.
    unsigned bpl = h.bytesPerLine ? h.bytesPerLine : (h.bits == 1 ? (width + 7) / 8 : width);
    ByteBuilder b;
    b.u8(h.id).u8(h.version).u8(1).u8(h.bits).u16(h.left).u16(h.top).u16(h.right).u16(h.bottom);
    // The 48 zero bytes after the 72 x 72 resolution are the 16-entry header colour map at offset
    // 16, which the header-colours test edits. The 58 bytes of filler bring the header to 128
    // bytes.
    b.u16(72).u16(72).fill(48, 0).u8(0).u8(h.planes).u16(bpl).u16(1).fill(58, 0);
    return b.bytes(data).bytes(tail).b;
}

TPCXImage Load(const Bytes& file)
{
    TPCXImage img;
    TMemoryStream s(file);
    img.LoadFromStream(s);
    return img;
}

// Copies RowBytes raw bytes of line y, so 1-bit rows compare as packed bytes and 24-bit rows as B,
// G, R per pixel.
std::vector<int> Row(const TBitmap& b, int y)
{
    return std::vector<int>(b.ScanLine(y), b.ScanLine(y) + b.RowBytes());
}

}  // namespace

TEST(Pcx, EightBitRunsAndLiterals)
{
    struct Case {
        const char* name;
        Header h;
        Bytes data;
        std::vector<std::vector<int>> rows;
    };
    // Bytes of C0 and above are runs of their low six bits. A lone C0 still yields one pixel of
    // 192, and C1 C0 then adds one more. In the cut case, C5 02 after a 1 keeps only two 2s, and
    // the next line starts at 03.
    const Case kCases[] = {
        {"4 x 2", {.right = 3, .bottom = 1}, {0xC4, 0x07, 0x03, 0x05, 0xC2, 0x09}, {{7, 7, 7, 7}, {3, 5, 9, 9}}},
        {"C0 is a literal", {.right = 1}, {0xC0, 0xC1, 0xC0}, {{192, 192}}},
        {"a run past the line end is cut", {.right = 2, .bottom = 1}, {0x01, 0xC5, 0x02, 0x03, 0x04, 0x05},
         {{1, 2, 2}, {3, 4, 5}}},
        {"padded lines skip the padding", {.right = 2, .bottom = 1, .bytesPerLine = 4},
         {1, 2, 3, 0, 4, 5, 6, 0}, {{1, 2, 3}, {4, 5, 6}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TPCXImage img = Load(Pcx(c.h, c.data, PaletteBlock()));
        ASSERT_EQ(img.Bitmap().PixelFormat(), pf8bit);
        ASSERT_EQ(img.Bitmap().Height(), static_cast<int>(c.rows.size()));
        for (std::size_t y = 0; y < c.rows.size(); ++y) EXPECT_EQ(Row(img.Bitmap(), static_cast<int>(y)), c.rows[y]);
        ASSERT_EQ(img.Bitmap().Palette().size(), 256u);
        EXPECT_EQ(img.Bitmap().Palette()[7], (TPaletteEntry{7, 248, 3}));
    }
}

TEST(Pcx, OneBitKeepsItsWidth)
{
    // Width 10: two bytes a line, with even padding to 4.
    TPCXImage img = Load(Pcx({.bits = 1, .right = 9, .bytesPerLine = 4}, {0xAB, 0xC1, 0xFF, 0xC2, 0x00}, PaletteBlock()));
    const TBitmap& b = img.Bitmap();
    EXPECT_EQ(b.PixelFormat(), pf1bit);
    EXPECT_EQ(b.Width(), 10);
    // The run C2 00 fills the two padding bytes of the 4-byte line, and only the two bytes holding
    // the 10 pixels are kept.
    EXPECT_EQ(Row(b, 0), (std::vector<int>{0xAB, 0xFF}));
    ASSERT_EQ(b.Palette().size(), 2u);
    EXPECT_EQ(b.Palette()[1], (TPaletteEntry{1, 254, 0}));
}

TEST(Pcx, OneBitWithoutPaletteBlockUsesHeaderColours)
{
    // A 1-bit file may end right after its pixel data; its two colours then come from the header
    // map.
    Bytes file = Pcx({.bits = 1, .right = 7}, {0x0F}, {});
    file[16 + 3] = 200;  // header map entry 1: red 200
    TPCXImage img = Load(file);
    EXPECT_EQ(Row(img.Bitmap(), 0), (std::vector<int>{0x0F}));
    EXPECT_EQ(img.Bitmap().Palette()[0], (TPaletteEntry{0, 0, 0}));
    EXPECT_EQ(img.Bitmap().Palette()[1], (TPaletteEntry{200, 0, 0}));
    // A header map of two equal entries means black and white.
    TPCXImage plain = Load(Pcx({.bits = 1, .right = 7}, {0x0F}, {}));
    EXPECT_EQ(plain.Bitmap().Palette()[1], (TPaletteEntry{255, 255, 255}));
}

TEST(Pcx, TwentyFourBitPlanes)
{
    // Each line holds a red, a green and a blue plane line of BytesPerLine
    // bytes; a run may cross from one plane into the next.
    struct Case {
        const char* name;
        Header h;
        Bytes data;
        std::vector<std::vector<int>> rows;  // B, G, R
    };
    // In the first case, green gets 30 and then the run's first 40, and blue gets the second 40
    // and then 60. In the padded case's second line, C5 11 covers three red pixels, the pad and
    // the first green.
    const Case kCases[] = {
        {"a run from green into blue", {.bits = 8, .planes = 3, .right = 1}, {10, 20, 30, 0xC2, 40, 60},
         {{40, 30, 10, 60, 40, 20}}},
        // Odd width, planes padded to an even count with bytes that are no
        // pixels; in the second line a red run crosses the padding into green.
        {"padded plane lines", {.bits = 8, .planes = 3, .right = 2, .bottom = 1, .bytesPerLine = 4},
         {1, 2, 3, 0x55, 4, 5, 6, 0x55, 7, 8, 9, 0x55,
          0xC5, 0x11, 0x12, 0x13, 0x55, 0xC4, 0x21},
         {{7, 4, 1, 8, 5, 2, 9, 6, 3}, {0x21, 0x11, 0x11, 0x21, 0x12, 0x11, 0x21, 0x13, 0x11}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TPCXImage img = Load(Pcx(c.h, c.data, {}));
        const TBitmap& b = img.Bitmap();
        ASSERT_EQ(b.PixelFormat(), pf24bit);
        ASSERT_EQ(b.Height(), static_cast<int>(c.rows.size()));
        for (std::size_t y = 0; y < c.rows.size(); ++y) EXPECT_EQ(Row(b, static_cast<int>(y)), c.rows[y]);
        // These files carry no palette block, and a 24-bit image is accepted without one and keeps
        // an empty palette.
        EXPECT_TRUE(b.Palette().empty());
    }
}

TEST(Pcx, RefusedFiles)
{
    struct Case {
        const char* name;
        Bytes file;
        ErrorCause cause;
        const char* message;
    };
    // A window with bottom = top - 1 gets its own zero-height cause. In the last case, 100 bytes
    // of FF give at most 50 runs of 63 pixels, far short of 4001 x 5001.
    const Case kCases[] = {
        {"id", Pcx({.id = 11}, {1}, PaletteBlock()), ErrorCause::PcxId, "Illegal identification byte in PCX file header"},
        {"version 3", Pcx({.version = 3}, {1}, PaletteBlock()), ErrorCause::PcxVersion,
         "Only PC Paintbrush (plus) V3.0 and higher are supported"},
        {"width", Pcx({.left = 5, .right = 3}, {1}, PaletteBlock()), ErrorCause::PcxWidth,
         "Illegal width entry in PCX file header"},
        {"height", Pcx({.top = 5, .bottom = 3}, {1}, PaletteBlock()), ErrorCause::PcxHeight,
         "Illegal height entry in PCX file header"},
        {"4096 wide", Pcx({.right = 4095}, {1}, PaletteBlock()), ErrorCause::PcxTooWide,
         "Width of PCX image is too large to handle"},
        {"16 colours", Pcx({.bits = 1, .planes = 4}, {1}, PaletteBlock()), ErrorCause::PcxFormat,
         "Unsupported PCX format"},
        {"8 planes of 1 bit", Pcx({.bits = 1, .planes = 8}, {1}, PaletteBlock()), ErrorCause::PcxFormat,
         "Unsupported PCX format"},
        {"palette signature", Pcx({}, {0x80}, PaletteBlock(11)), ErrorCause::PcxPalette,
         "Invalid palette signature found"},
        {"no palette block", Pcx({}, {1}, {}), ErrorCause::PcxTooShort, "The PCX file is too short"},
        {"header cut", Bytes(100, 10), ErrorCause::PcxTooShort, "The PCX file is too short"},
        {"data ends early", Pcx({.right = 3, .bottom = 1}, {0xC4, 7}, PaletteBlock()), ErrorCause::Truncated,
         "The file ends before the image is complete"},
        {"run value missing", Pcx({.bits = 8, .planes = 3, .right = 3}, {0xC4}, {}), ErrorCause::Truncated,
         "The file ends before the image is complete"},
        {"zero height", Pcx({.top = 1, .bottom = 0}, {}, PaletteBlock()), ErrorCause::PcxNoPixels,
         "The PCX image has no pixels"},
        {"cannot expand so far", Pcx({.right = 4000, .bottom = 5000}, Bytes(100, 0xFF), PaletteBlock()),
         ErrorCause::DataTooShort, "The file is too short for the image its header declares"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_TEXT(Load(c.file), c.cause, c.message);
    }
    // 4095 pixels wide is still accepted.
    Bytes runs;
    for (int i = 0; i < 65; ++i) runs.insert(runs.end(), {0xFF, 0});
    EXPECT_EQ(Load(Pcx({.right = 4094}, runs, PaletteBlock())).Width(), 4095);
}
