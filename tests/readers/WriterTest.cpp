// The Targa and PCX writers: the byte layouts they promise, and real peers
// (netpbm) reading what they write back to the same pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/Bytes.h"
#include "common/Pixels.h"
#include "common/Pnm.h"
#include "common/TempDir.h"
#include "common/ThrowCause.h"
#include "readers/BmpImage.h"
#include "readers/PcxImage.h"
#include "readers/TargaImage.h"
#include "support/Error.h"
#include "support/OutputFile.h"
#include "support/Stream.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// Saves into a memory stream and returns every byte written, for byte-exact comparisons.
Bytes TargaBytes(TTarga& t)
{
    TMemoryOutStream out;
    t.SaveToStream(out);
    return out.Bytes();
}

// Copies the bytes from offset from to the end; from must not exceed the size.
Bytes Tail(const Bytes& b, std::size_t from) { return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.end()); }

}  // namespace

TEST(TargaWriter, UncompressedForms)
{
    TTarga t;
    t.SetBitmap(Bitmap24(Picture(2, 1, {{10, 20, 30}, {40, 50, 60}})));
    t.SetTargaType(ttTrueColorImage);
    t.SetColorDepth(cd24bit);
    // Type 2 at byte 2, width 2 at byte 12, height 1 at byte 14, depth 0x18 = 24 at byte 16; the
    // pixels are listed as R, G, B and written B, G, R (10,20,30 becomes 0x1E,0x14,0x0A).
    const Bytes head = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0x18, 0};
    EXPECT_EQ(TargaBytes(t), ByteBuilder().bytes(head).bytes({0x1E, 0x14, 0x0A, 0x3C, 0x32, 0x28}).b);
    t.SetColorDepth(cd8bit);
    // An 8-bit depth on a true-colour image still writes the same 24-bit bytes.
    EXPECT_EQ(TargaBytes(t), ByteBuilder().bytes(head).bytes({0x1E, 0x14, 0x0A, 0x3C, 0x32, 0x28}).b);

    TTarga p;
    p.SetBitmap(Bitmap24(Picture(1, 1, {{255, 0, 8}})));
    p.SetTargaType(ttTrueColorImage);
    p.SetColorDepth(cd16bit);
    // Depth 16, descriptor 0, then R 255 to 31 << 10 and B 8 to 8 >> 3 = 1, giving 0x7C01, written
    // low byte first.
    EXPECT_EQ(Tail(TargaBytes(p), 16), (Bytes{16, 0, 0x01, 0x7C}));
    TBitmap alpha(1, 1, pf32bit);
    alpha.ScanLine(0)[0] = 77;
    p.SetAlphaChannel(alpha);
    p.SetColorDepth(cd32bit);
    // Depth 32 with descriptor 8 (eight attribute bits), then B 8, G 0, R 255 and the alpha byte
    // 77 taken from the alpha bitmap's first byte.
    EXPECT_EQ(Tail(TargaBytes(p), 16), (Bytes{32, 0, 8, 0, 255, 77}));
}

TEST(TargaWriter, RunLengthRows)
{
    const TPaletteEntry A{1, 2, 3}, B{4, 5, 6}, C{7, 8, 9};
    struct Case {
        const char* name;
        std::vector<TPaletteEntry> row;
        Bytes packets;
    };
    // 130 equal pixels need two runs and 129 distinct pixels need two raw packets, because one
    // packet holds at most 128 pixels.
    std::vector<TPaletteEntry> many(130, A), differ(129);
    for (int i = 0; i < 129; ++i) differ[i] = {static_cast<std::uint8_t>(i), 0, 0};
    Bytes differPackets = {0x7F};
    for (int i = 0; i < 128; ++i) differPackets.insert(differPackets.end(), {0, 0, static_cast<std::uint8_t>(i)});
    differPackets.insert(differPackets.end(), {0x00, 0, 0, 128});
    // Two equal neighbours already form a run (A B B is a raw 1 then 0x81); header 0x82 repeats 3
    // times and 0x02 carries 3 literals. differ's first field is R, so each pixel is written as 0,
    // 0, i.
    const Case kCases[] = {
        {"A A A B", {A, A, A, B}, {0x82, 3, 2, 1, 0x00, 6, 5, 4}},
        {"A B C", {A, B, C}, {0x02, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
        {"A B B", {A, B, B}, {0x00, 3, 2, 1, 0x81, 6, 5, 4}},
        {"130 A", many, {0xFF, 3, 2, 1, 0x81, 3, 2, 1}},
        {"129 different", differ, differPackets},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TTarga t;
        t.SetBitmap(Bitmap24(Picture(static_cast<int>(c.row.size()), 1, c.row)));
        t.SetTargaType(ttRLETrueColorImage);
        Bytes out = TargaBytes(t);
        // Byte 2 is type 10 (run-length true colour) and byte 16 the depth 24 used for it.
        EXPECT_EQ(out[2], 10);
        EXPECT_EQ(out[16], 24);
        EXPECT_EQ(Tail(out, 18), c.packets);
    }
}

TEST(TargaWriter, PeersAndOwnReaderReadItBack)
{
    TempDir dir;
    const TBitmap pic = Noise(37, 11, pf24bit, 1, {}, 4);  // few values: runs and raw packets
    struct Case {
        const char* name;
        TTargaType type;
        TTargaColorDepthType depth;
    };
    for (Case c : {Case{"24-bit", ttTrueColorImage, cd24bit}, Case{"32-bit", ttTrueColorImage, cd32bit},
                   Case{"run-length", ttRLETrueColorImage, cd24bit}}) {
        SCOPED_TRACE(c.name);
        TTarga t;
        t.SetBitmap(pic);
        t.SetTargaType(c.type);
        t.SetColorDepth(c.depth);
        const std::string file = dir.file("t.tga");
        t.SaveToFile(file);
        // DecodedBy converts the file with the outside decoder named in the call, so the bytes
        // must follow the format for other programs too.
        EXPECT_TRUE(SamePixels(DecodedBy("tgatoppm", file, dir), pic));
        TTarga back;
        back.LoadFromFile(file);
        TBitmap b = back.Bitmap();
        // The reader yields 32-bit pixels, so the bitmap is converted to 24 bits before comparing.
        b.SetPixelFormat(pf24bit);
        EXPECT_TRUE(SamePixels(b, pic));
    }
    // 16 bits: each component comes back as its top 5 bits times 8.
    TTarga t;
    t.SetBitmap(pic);
    t.SetTargaType(ttTrueColorImage);
    t.SetColorDepth(cd16bit);
    TMemoryOutStream out;
    t.SaveToStream(out);
    TMemoryStream in(out.Bytes());
    TTarga back;
    back.LoadFromStream(in);
    const TPaletteEntry e = pic.PixelColor(5, 5), g = back.Bitmap().PixelColor(5, 5);
    // Only the top 5 bits of each component survive, so 0xAB comes back as 0xA8.
    EXPECT_EQ(g, (TPaletteEntry{static_cast<std::uint8_t>(e.R & 0xF8), static_cast<std::uint8_t>(e.G & 0xF8),
                                static_cast<std::uint8_t>(e.B & 0xF8)}));

    // A ".BMP" name writes the bitmap as BMP.
    t.SaveToFile(dir.file("t.BMP"));
    TBitmap bmp = LoadBmpFile(dir.file("t.BMP"));
    // SaveToFile picks BMP from the ".BMP" extension as written here, and that BMP reads back as
    // 32-bit.
    EXPECT_EQ(bmp.PixelFormat(), pf32bit);
    bmp.SetPixelFormat(pf24bit);
    EXPECT_TRUE(SamePixels(bmp, pic));
}

TEST(TargaWriter, FormStreaming)
{
    TTarga t;
    t.SetBitmap(Noise(3, 2, pf24bit, 2));
    TMemoryOutStream out;
    t.WriteData(out);
    // WriteData starts with a length byte and a 13-character class name, so the Targa header
    // starts at 14; a fresh TTarga writes type 2 at 32 bits.
    EXPECT_EQ(out.Bytes()[0], 13);
    EXPECT_EQ(std::string(out.Bytes().begin() + 1, out.Bytes().begin() + 14), "TMemoryStream");
    EXPECT_EQ(out.Bytes()[14 + 2], 2);   // uncompressed
    EXPECT_EQ(out.Bytes()[14 + 16], 32);  // 32 bits
    TMemoryStream in(out.Bytes());
    TTarga back;
    back.ReadData(in);
    EXPECT_TRUE(SamePixels(back.Bitmap(), t.Bitmap()));

    // BMP data in its place is read as BMP.
    TMemoryOutStream bmp;
    // Any name prefix will do; with a BMP body after it, ReadData still decodes the pixels.
    const std::uint8_t name[] = {3, 'a', 'b', 'c'};
    bmp.PutBytes(name, sizeof name);
    SaveBmp(t.Bitmap(), bmp);
    TMemoryStream bin(bmp.Bytes());
    TTarga fromBmp;
    fromBmp.ReadData(bin);
    EXPECT_TRUE(SamePixels(fromBmp.Bitmap(), t.Bitmap()));
}

TEST(PcxWriter, Layout)
{
    TBitmap b(4, 2, pf8bit);
    const std::uint8_t rows[2][4] = {{7, 7, 7, 7}, {3, 5, 9, 9}};
    for (int y = 0; y < 2; ++y) std::copy_n(rows[y], 4, b.ScanLine(y));
    TPCXImage img;
    img.Assign(b);
    TMemoryOutStream out;
    img.SaveToStream(out);
    const Bytes& f = out.Bytes();
    // 128-byte header, 6 bytes of line data and 769 bytes of palette (a marker byte plus 256 x 3).
    ASSERT_EQ(f.size(), 128u + 6 + 769);
    // Marker 0x0A, version 5, encoding 1, 8 bits a pixel, window 0,0 to 3,1 (width and height
    // minus one), then 72 x 72 dpi.
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 16), (Bytes{0x0A, 5, 1, 8, 0, 0, 0, 0, 3, 0, 1, 0, 72, 0, 72, 0}));
    // Byte 65 is the plane count, 66 the bytes per line and 68 the palette type.
    EXPECT_EQ(f[65], 1);
    EXPECT_EQ(f[66], 4);
    EXPECT_EQ(f[68], 1);
    // 0xC4 0x07 is a run of four 7s (the count sits in the low 6 bits under two set top bits), 3
    // and 5 go out bare, and 0xC2 0x09 is a run of two 9s.
    EXPECT_EQ(Bytes(f.begin() + 128, f.begin() + 134), (Bytes{0xC4, 7, 3, 5, 0xC2, 9}));
    EXPECT_EQ(f[134], 12);
    // The palette follows the marker byte 12 with 3 bytes an entry, so entry 9's red is at 134 + 1
    // + 27.
    EXPECT_EQ(f[134 + 1 + 3 * 9], b.Palette()[9].R);

    TPCXImage back;
    TMemoryStream in(f);
    back.LoadFromStream(in);
    EXPECT_TRUE(SamePixels(back.Bitmap(), b));
    EXPECT_EQ(back.Bitmap().Palette(), b.Palette());
}

TEST(PcxWriter, LineEncoding)
{
    struct Case {
        const char* name;
        Bytes line;
        Bytes encoded;
    };
    Bytes run63(63, 0x10);
    run63.push_back(0x20);
    // A run holds at most 63 (0xC0 | 63 = 0xFF), so a 64th equal byte is written bare. A single
    // byte of 0xC0 or more needs the prefix 0xC1, or it would read as a count; 0xBF goes out bare.
    const Case kCases[] = {
        {"64 equal bytes", Bytes(64, 0x10), {0xFF, 0x10, 0x10}},
        {"63 equal, then another", run63, {0xFF, 0x10, 0x20}},
        {"single C0 in the middle and at the end", {1, 0xC0, 2, 0xC0}, {1, 0xC1, 0xC0, 2, 0xC1, 0xC0}},
        {"single BF", {0xBF}, {0xBF}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TBitmap b(static_cast<int>(c.line.size()), 1, pf8bit);
        std::copy(c.line.begin(), c.line.end(), b.ScanLine(0));
        TPCXImage img;
        img.Assign(b);
        TMemoryOutStream out;
        img.SaveToStream(out);
        // Leaves out the 128-byte header and the 769-byte palette, keeping only the encoded line.
        EXPECT_EQ(Bytes(out.Bytes().begin() + 128, out.Bytes().end() - 769), c.encoded);
    }
}

TEST(PcxWriter, FormsAndPeers)
{
    TempDir dir;
    TBitmap one = Noise(10, 3, pf1bit, 3);
    one.Palette() = {{0, 0, 0}, {255, 255, 255}};
    TBitmap eight = Noise(13, 5, pf8bit, 4, {}, 6);
    eight.Palette().resize(256);
    TBitmap rgb = Bitmap24(Picture(2, 1, {{10, 30, 50}, {20, 40, 60}}));
    TBitmap wide = Noise(29, 7, pf32bit, 5, {}, 3);

    TPCXImage img;
    img.Assign(one);
    TMemoryOutStream out;
    img.SaveToStream(out);
    // 10 one-bit pixels need ceil(10/8) = 2 bytes a line; wRight is width - 1 = 9.
    EXPECT_EQ(out.Bytes()[66], 2);  // bytes per line
    EXPECT_EQ(out.Bytes()[8], 9);   // wRight

    img.Assign(rgb);
    TMemoryOutStream out24;
    img.SaveToStream(out24);
    // 24-bit lines go plane by plane (R 10,20; G 30,40; B 50,60) with no palette after them.
    EXPECT_EQ(Tail(out24.Bytes(), 128), (Bytes{0x0A, 0x14, 0x1E, 0x28, 0x32, 0x3C}));

    img.Assign(wide);
    img.SaveToFile(dir.file("w.pcx"));
    // After saving, img holds a 24-bit bitmap for the 32-bit source.
    EXPECT_EQ(img.Bitmap().PixelFormat(), pf24bit);

    for (const TBitmap* b : {&one, &eight, &rgb, &wide}) {
        SCOPED_TRACE(b->PixelFormat());
        img.Assign(*b);
        img.SaveToFile(dir.file("p.pcx"));
        EXPECT_TRUE(SamePixels(DecodedBy("pcxtoppm", dir.file("p.pcx"), dir), *b));
        TPCXImage back;
        back.LoadFromFile(dir.file("p.pcx"));
        EXPECT_TRUE(SamePixels(back.Bitmap(), *b));
    }

    TPCXImage empty;
    empty.Assign(TBitmap(0, 3, pf8bit));
    // A zero-width bitmap is refused with this cause and text, and no file is left behind.
    EXPECT_THROW_TEXT(empty.SaveToFile(dir.file("e.pcx")), ErrorCause::PcxEmptyBitmap, "The bitmap is empty");
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.pcx")));
}
