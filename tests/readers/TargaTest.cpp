/*
 * Tests the TTarga reader by building Targa files in memory and checking the decoded pixels,
 * thrown error causes and the stream position left after a load. Header holds the header fields,
 * and its defaults describe a 1 x 1 uncompressed 24-bit true-colour image, so each case sets only
 * the fields it tests. Tga turns a Header and a body into file bytes. Load streams them through
 * LoadFromStream and lets any exception escape. Bgr reads a pixel back from the 32-bit bitmap the
 * reader produces. Most tests run a table of cases under SCOPED_TRACE, and EmptyAndRepeatedLoads
 * reuses one TTarga to show what a second load keeps.
 */
#include <gtest/gtest.h>

#include "common/Bytes.h"
#include "common/ThrowCause.h"
#include "readers/TargaImage.h"
#include "support/Error.h"
#include "support/Limits.h"
#include "support/Resources.h"
#include "support/Stream.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// Fields follow the order in which Tga writes them; the defaults (type 2, width and height 1,
// depth 24) already form a valid file once three pixel bytes follow.
struct Header {
    unsigned idLength = 0, mapType = 0, imageType = 2;
    unsigned firstEntry = 0, mapLength = 0, entrySize = 0;
    unsigned width = 1, height = 1, depth = 24, descriptor = 0;
};

// Writes an 18-byte header (three bytes, two 16-bit map fields, the entry size, four 16-bit origin
// and size fields, depth and descriptor), with both origins fixed at 0, then appends rest
// unchanged; "header cut" in RefusedFiles uses 17 bytes, one short of this.
Bytes Tga(const Header& h, const Bytes& rest)
{
    ByteBuilder b;
    b.u8(h.idLength).u8(h.mapType).u8(h.imageType).u16(h.firstEntry).u16(h.mapLength).u8(h.entrySize);
    b.u16(0).u16(0).u16(h.width).u16(h.height).u8(h.depth).u8(h.descriptor);
    return b.bytes(rest).b;
}

// Any exception from LoadFromStream propagates, which RefusedFiles needs for CauseOf to see the
// error cause.
TTarga Load(const Bytes& file)
{
    TTarga t;
    TMemoryStream s(file);
    t.LoadFromStream(s);
    return t;
}

// B, G, R of a 32-bit pixel.
std::vector<int> Bgr(const TBitmap& b, int x, int y)
{
    // Each pixel takes 4 bytes, so x is scaled by 4; the fourth byte is skipped and the result is
    // returned as ints so it compares with brace lists.
    const std::uint8_t* p = b.ScanLine(y) + 4 * x;
    return {p[0], p[1], p[2]};
}

}  // namespace

// Bit 5 of the descriptor puts file row 0 at the top of the bitmap and bit 4 mirrors columns; for
// 0x10, pixel (1,2,3) lands at x 1, y 1 and (10,11,12) at x 0, y 0, and file bytes become B, G, R
// in that order.
TEST(Targa, RowOrderFromDescriptor)
{
    // Two rows of two 24-bit pixels: file row 0 is (1,2,3)(4,5,6), row 1 (7,8,9)(10,11,12).
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        const char* name;
        unsigned descriptor;
        int firstRowAt;  // bitmap row of file row 0
        bool mirrored;
    };
    for (Case c : {Case{"bottom-left origin", 0x00, 1, false}, Case{"top-left (bit 5)", 0x20, 0, false},
                   Case{"bottom-right (bit 4)", 0x10, 1, true}, Case{"top-right", 0x30, 0, true}}) {
        SCOPED_TRACE(c.name);
        TTarga t = Load(Tga({.width = 2, .height = 2, .descriptor = c.descriptor}, pixels));
        // ASSERT rather than EXPECT, because Bgr assumes 4 bytes a pixel and would read wrong
        // offsets in any other format.
        ASSERT_EQ(t.Bitmap().PixelFormat(), pf32bit);
        EXPECT_EQ(Bgr(t.Bitmap(), c.mirrored ? 1 : 0, c.firstRowAt), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(Bgr(t.Bitmap(), c.mirrored ? 0 : 1, 1 - c.firstRowAt), (std::vector<int>{10, 11, 12}));
    }
}

TEST(Targa, PixelKinds)
{
    struct Case {
        const char* name;
        Header h;
        Bytes rest;
        std::vector<int> bgr;
    };
    // Six 3-byte entries, all zero except entry 5, so a wrong index shows as black.
    Bytes map24(6 * 3, 0);
    map24[15] = 10, map24[16] = 20, map24[17] = 30;  // entry 5: B 10, G 20, R 30
    // 16-bit pixels are read little-endian with blue in bits 0-4, green in 5-9 and red in 10-14,
    // each scaled by 8; 0x7FFF gives 31 x 8 = 248 everywhere. The 16-bit map entry 0x7C1F gives B
    // 248, G 0, R 248, and the run-length header 0x80 is a run of one pixel.
    const Case kCases[] = {
        {"16-bit 7FFF", {.depth = 16}, {0xFF, 0x7F}, {248, 248, 248}},
        {"16-bit 8000 (bit 15 ignored)", {.depth = 16}, {0x00, 0x80}, {0, 0, 0}},
        {"16-bit 001F", {.depth = 16}, {0x1F, 0x00}, {248, 0, 0}},
        {"15-bit read as 5-5-5", {.depth = 15}, {0x00, 0x7C}, {0, 0, 248}},
        {"mapped, 24-bit map", {.mapType = 1, .imageType = 1, .mapLength = 6, .entrySize = 24, .depth = 8},
         ByteBuilder().bytes(map24).u8(5).b, {10, 20, 30}},
        {"mapped, first index does not shift",
         {.mapType = 1, .imageType = 1, .firstEntry = 3, .mapLength = 6, .entrySize = 24, .depth = 8},
         ByteBuilder().bytes(map24).u8(5).b, {10, 20, 30}},
        {"mapped, 16-bit map", {.mapType = 1, .imageType = 1, .mapLength = 1, .entrySize = 16, .depth = 8},
         {0x1F, 0x7C, 0}, {248, 0, 248}},
        {"gray", {.imageType = 3, .depth = 8}, {77}, {77, 77, 77}},
        {"gray and alpha", {.imageType = 3, .depth = 16}, {77, 200}, {77, 77, 77}},
        {"run-length gray and alpha", {.imageType = 11, .depth = 16}, {0x80, 90, 10}, {90, 90, 90}},
        {"ID is skipped", {.idLength = 5}, ByteBuilder().text("hello").u8(1).u8(2).u8(3).b, {1, 2, 3}},
        {"true colour skips an odd map",
         {.mapType = 1, .imageType = 2, .mapLength = 3, .entrySize = 8}, {9, 9, 9, 1, 2, 3}, {1, 2, 3}},
        {"map over 1000 entries is consumed",
         {.mapType = 1, .imageType = 2, .mapLength = 1200, .entrySize = 24},
         ByteBuilder().fill(3600, 0).u8(4).u8(5).u8(6).b, {4, 5, 6}},
    };
    // Only pixel (0,0) is compared, since every case here is one pixel wide and high.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TTarga t = Load(Tga(c.h, c.rest));
        EXPECT_EQ(Bgr(t.Bitmap(), 0, 0), c.bgr);
    }
    TTarga withId = Load(Tga({.idLength = 5}, ByteBuilder().text("hello").u8(1).u8(2).u8(3).b));
    EXPECT_EQ(withId.ID().Text, "hello");
    // Grey and alpha: two bytes a pixel, the grey first; it reads as 8-bit grey.
    TTarga ga = Load(Tga({.imageType = 3, .width = 2, .depth = 16}, {77, 200, 99, 1}));
    EXPECT_EQ(Bgr(ga.Bitmap(), 1, 0), (std::vector<int>{99, 99, 99}));
    EXPECT_EQ(ga.ColorDepth(), cd8bit);
}

TEST(Targa, AlphaChannel)
{
    // Two 32-bit pixels with alpha 200 and 7; the B, G, R bytes go to Bitmap and the fourth byte
    // goes to a separate AlphaChannel bitmap.
    TTarga t = Load(Tga({.width = 2, .depth = 32}, {1, 2, 3, 200, 4, 5, 6, 7}));
    EXPECT_TRUE(t.IncludeAlphaChannel());
    EXPECT_EQ(t.ColorDepth(), cd32bit);
    // The alpha bitmap repeats the alpha value in all three colour bytes.
    EXPECT_EQ(Bgr(t.AlphaChannel(), 0, 0), (std::vector<int>{200, 200, 200}));
    EXPECT_EQ(Bgr(t.AlphaChannel(), 1, 0), (std::vector<int>{7, 7, 7}));
    EXPECT_EQ(t.Bitmap().ScanLine(0)[3], 0);  // the fourth byte is never written
}

// Type 9 is colour-mapped run-length. A header byte with the top bit set repeats the next value
// (low 7 bits + 1) times, and one without it is followed by that many literal values. A packet
// that would cross the end of a row is cut there: in "raw past the row end", the 9 is read but
// dropped, and the next row starts at 0x81.
TEST(Targa, RunLengthRows)
{
    struct Case {
        const char* name;
        int width, height;
        Bytes packets;
        std::vector<int> indexes;  // row by row, top row first
    };
    const Case kCases[] = {
        {"run of 4", 4, 1, {0x83, 0x07}, {7, 7, 7, 7}},
        {"raw 2, then run 3", 5, 1, {0x01, 0x05, 0x06, 0x82, 0x09}, {5, 6, 9, 9, 9}},
        // Bottom-up: the first file row is the lower one.
        {"run past the row end is cut", 2, 2, {0x00, 0x01, 0x83, 0x02, 0x81, 0x03}, {3, 3, 1, 2}},
        {"raw past the row end is cut", 2, 2, {0x02, 0x01, 0x02, 0x09, 0x81, 0x03}, {3, 3, 1, 2}},
    };
    // A 256-entry grey map where entry i is (i,i,i), so the blue byte of each decoded pixel equals
    // its index.
    Bytes gray(256 * 3);
    for (int i = 0; i < 256; ++i) gray[3 * i] = gray[3 * i + 1] = gray[3 * i + 2] = static_cast<std::uint8_t>(i);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Header h{.mapType = 1, .imageType = 9, .mapLength = 256, .entrySize = 24};
        // Set by assignment because c.width is an int, and brace-initialising the unsigned fields
        // from it would be a narrowing error.
        h.width = c.width, h.height = c.height, h.depth = 8;
        Bytes file = Tga(h, ByteBuilder().bytes(gray).bytes(c.packets).text("tail").b);
        TTarga t;
        TMemoryStream s(file);
        t.LoadFromStream(s);
        // The reader reads no byte past the last packet it needs, so "tail" is left unread.
        EXPECT_EQ(s.Position(), file.size() - 4);  // left after the last packet used
        std::vector<int> got;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) got.push_back(t.Bitmap().ScanLine(y)[4 * x]);
        EXPECT_EQ(got, c.indexes);
    }
}

TEST(Targa, RefusedFiles)
{
    // Sets the pixel limit to its default, so the 65535 x 65535 case is judged against that limit.
    SetMaxPixels(kDefaultMaxPixels);
    struct Case {
        const char* name;
        Bytes file;
        ErrorCause cause;
    };
    // Short header, ID, map or run-length reads give Truncated, and a short uncompressed body
    // gives DataTooShort. The last case holds 1000 bytes of 0xFF: each 4 bytes (header plus pixel)
    // yield 128 pixels, at most 32000 in all against the 100000000 the header asks for.
    const Case kCases[] = {
        {"empty file", {}, ErrorCause::Truncated},
        {"header cut", Bytes(17, 0), ErrorCause::Truncated},
        {"ID cut", Tga({.idLength = 9}, {1, 2}), ErrorCause::Truncated},
        {"map cut", Tga({.mapType = 1, .imageType = 1, .mapLength = 4, .entrySize = 24, .depth = 8}, {1, 2, 3}),
         ErrorCause::Truncated},
        {"pixels cut", Tga({.width = 2}, {1, 2, 3}), ErrorCause::DataTooShort},
        {"run-length data ends", Tga({.imageType = 10, .width = 3}, {0x80, 1, 2, 3}), ErrorCause::Truncated},
        {"run value cut", Tga({.imageType = 10}, {0x80, 1}), ErrorCause::Truncated},
        {"no image data", Tga({.imageType = 0}, {}), ErrorCause::TargaNoImageData},
        {"type 5", Tga({.imageType = 5}, {1, 2, 3}), ErrorCause::TargaImageType},
        {"mapped 16 bits", Tga({.imageType = 1, .depth = 16}, {1, 2}), ErrorCause::TargaPixelDepth},
        {"true colour 8 bits", Tga({.imageType = 2, .depth = 8}, {1}), ErrorCause::TargaPixelDepth},
        {"gray 24 bits", Tga({.imageType = 3, .depth = 24}, {1, 2, 3}), ErrorCause::TargaPixelDepth},
        {"gray and alpha cut", Tga({.imageType = 3, .width = 2, .depth = 16}, {1, 2, 3}), ErrorCause::DataTooShort},
        {"mapped with an 8-bit map",
         Tga({.mapType = 1, .imageType = 1, .mapLength = 2, .entrySize = 8, .depth = 8}, {1, 2, 0}),
         ErrorCause::TargaColorMap},
        {"65535 x 65535", Tga({.width = 65535, .height = 65535}, {}), ErrorCause::ImagePixelLimit},
        {"uncompressed larger than the file", Tga({.width = 10000, .height = 10000}, Bytes(100, 0)),
         ErrorCause::DataTooShort},
        {"run-length that cannot expand so far", Tga({.imageType = 10, .width = 10000, .height = 10000}, Bytes(1000, 0xFF)),
         ErrorCause::DataTooShort},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // CauseOf runs the lambda and yields the ErrorCause of what it throws.
        EXPECT_EQ(CauseOf([&] { Load(c.file); }), c.cause);
    }
}

TEST(Targa, EmptyAndRepeatedLoads)
{
    // A zero width or height loads as an empty image with no pixel bytes and no error.
    EXPECT_TRUE(Load(Tga({.width = 5, .height = 0}, {})).Empty());
    EXPECT_TRUE(Load(Tga({.width = 0, .height = 5}, {})).Empty());

    // A second load keeps the colour map of the first where it reads none.
    Bytes map(3 * 8, 0);
    map[3 * 7] = 99;
    TTarga t;
    Bytes first = Tga({.mapType = 1, .imageType = 1, .mapLength = 8, .entrySize = 24, .depth = 8},
                      ByteBuilder().bytes(map).u8(7).b);
    // Type 1 with map type 0 reads no map, so index 7 resolves through the 8-entry map from the
    // first load, whose entry 7 has blue 99.
    Bytes second = Tga({.imageType = 1, .width = 2, .depth = 8}, {7, 7});
    TMemoryStream s1(first), s2(second);
    t.LoadFromStream(s1);
    t.LoadFromStream(s2);
    EXPECT_EQ(t.Bitmap().Width(), 2);
    EXPECT_EQ(Bgr(t.Bitmap(), 1, 0)[0], 99);
    EXPECT_EQ(t.TargaType(), ttColorMapedImage);
}

TEST(Targa, Resources)
{
    static const Bytes file = Tga({}, {1, 2, 3});
    TResourceModule module;
    module.Add("LOGO", 7, file);
    TTarga a, b;
    // The name lookup finds "LOGO" from "logo", so it ignores letter case; ID 8 was never added,
    // so it throws.
    a.LoadFromResourceName(module, "logo");
    b.LoadFromResourceID(module, 7);
    EXPECT_EQ(Bgr(a.Bitmap(), 0, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Bgr(b.Bitmap(), 0, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_THROW(a.LoadFromResourceID(module, 8), EngineError);
}
