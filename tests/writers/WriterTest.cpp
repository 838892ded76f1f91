// The writers: the byte layouts they promise, and real peers (libtiff,
// netpbm) reading what they write back to the same pixels.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <random>

#include "common/Bytes.h"
#include "common/Ghostscript.h"
#include "common/TempDir.h"
#include "readers/BmpImage.h"
#include "readers/PcxImage.h"
#include "readers/TargaImage.h"
#include "support/Error.h"
#include "support/OutputFile.h"
#include "support/Stream.h"
#include "tiff/IFD_Module.h"
#include "tiff/LZW_Module.h"
#include "tiff/TiffImage.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// Builds a 24-bit bitmap from px taken in row-major order; px must hold at least w * h entries,
// and each pixel is stored in the scan line as B, G, R.
TBitmap Rgb(int w, int h, const std::vector<TPaletteEntry>& px)
{
    TBitmap b(w, h, pf24bit);
    for (int i = 0; i < w * h; ++i) {
        // Pixel i lies in row i / w at byte 3 * (i % w); with w = 2, i = 3 is row 1, bytes 3 to 5.
        std::uint8_t* p = b.ScanLine(i / w) + 3 * (i % w);
        p[0] = px[static_cast<std::size_t>(i)].B, p[1] = px[static_cast<std::size_t>(i)].G, p[2] = px[static_cast<std::size_t>(i)].R;
    }
    return b;
}

// Fills every byte of each row, including the fourth byte of 32-bit pixels, with rng() % range. A
// small range gives few distinct values and so runs of equal bytes, and a given seed always gives
// the same bitmap.
TBitmap Random(int w, int h, TPixelFormat pf, unsigned seed, unsigned range = 256)
{
    TBitmap b(w, h, pf);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (std::size_t k = 0; k < b.RowBytes(); ++k) b.ScanLine(y)[k] = static_cast<std::uint8_t>(rng() % range);
    return b;
}

Bytes TargaBytes(TTarga& t)
{
    TMemoryOutStream out;
    t.SaveToStream(out);
    return out.Bytes();
}

// The bytes of b from index from to the end; from must not exceed b.size().
Bytes Tail(const Bytes& b, std::size_t from) { return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.end()); }

// Sizes are asserted first so a mismatch stops before any pixel is read; at most three differing
// pixels are reported.
void ExpectSamePixels(const TBitmap& got, const TBitmap& want)
{
    ASSERT_EQ(got.Width(), want.Width());
    ASSERT_EQ(got.Height(), want.Height());
    int bad = 0;
    for (int y = 0; y < want.Height() && bad < 3; ++y)
        for (int x = 0; x < want.Width() && bad < 3; ++x)
            if (!(got.PixelColor(x, y) == want.PixelColor(x, y))) {
                ADD_FAILURE() << "pixel " << x << "," << y;
                ++bad;
            }
}

// The picture as a netpbm tool decodes it.
Raster Netpbm(const std::string& tool, const std::string& file, const TempDir& dir)
{
    // Runs the netpbm tool on file and pipes its output through ppmtoppm into a PPM that is then
    // parsed. Paths are wrapped in single quotes, so they must not contain one. The tool's stderr
    // is discarded, so a failure shows only as a nonzero exit status or as no picture, which
    // throws.
    const std::string out = dir.file("peer.ppm");
    const std::string cmd = tool + " '" + file + "' 2>/dev/null | ppmtoppm > '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto r = ReadPnm(ReadFileBytes(out));
    if (!r) throw std::runtime_error("no picture from " + tool);
    return *r;
}

// Compares each raster pixel's R, G and B bytes with the bitmap's colour, printing both values for
// at most three mismatches.
void ExpectRaster(const Raster& r, const TBitmap& want)
{
    ASSERT_EQ(r.width, want.Width());
    ASSERT_EQ(r.height, want.Height());
    int bad = 0;
    for (int y = 0; y < r.height && bad < 3; ++y)
        for (int x = 0; x < r.width && bad < 3; ++x) {
            const std::uint8_t* p = r.at(x, y);
            const TPaletteEntry e = want.PixelColor(x, y);
            if (p[0] != e.R || p[1] != e.G || p[2] != e.B) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                              << " != " << int(e.R) << " " << int(e.G) << " " << int(e.B);
                ++bad;
            }
        }
}

}  // namespace

TEST(TargaWriter, UncompressedForms)
{
    TTarga t;
    t.SetBitmap(Rgb(2, 1, {{10, 20, 30}, {40, 50, 60}}));
    t.SetTargaType(ttTrueColorImage);
    t.SetColorDepth(cd24bit);
    // In the 18-byte header, byte 2 is image type 2, and bytes 12 and 14 hold width 2 and height 1
    // little-endian. Byte 16 is 0x18, that is 24 bits per pixel.
    const Bytes head = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0x18, 0};
    // Pixels follow in B, G, R order, so {10, 20, 30} becomes 0x1E 0x14 0x0A.
    EXPECT_EQ(TargaBytes(t), ByteBuilder().bytes(head).bytes({0x1E, 0x14, 0x0A, 0x3C, 0x32, 0x28}).b);
    t.SetColorDepth(cd8bit);
    // Asking for 8 bits on a true-colour image still writes exactly the same 24-bit bytes.
    EXPECT_EQ(TargaBytes(t), ByteBuilder().bytes(head).bytes({0x1E, 0x14, 0x0A, 0x3C, 0x32, 0x28}).b);

    TTarga p;
    p.SetBitmap(Rgb(1, 1, {{255, 0, 8}}));
    p.SetTargaType(ttTrueColorImage);
    p.SetColorDepth(cd16bit);
    // From byte 16 come depth 16, descriptor 0, then one little-endian pixel. {255, 0, 8} keeps
    // the top 5 bits of each component, 31, 0 and 1, packed as 31 << 10 | 0 << 5 | 1 = 0x7C01.
    EXPECT_EQ(Tail(TargaBytes(p), 16), (Bytes{16, 0, 0x01, 0x7C}));
    TBitmap alpha(1, 1, pf32bit);
    // The alpha bitmap's first byte, 77, is the value that ends up in the written pixel.
    alpha.ScanLine(0)[0] = 77;
    p.SetAlphaChannel(alpha);
    p.SetColorDepth(cd32bit);
    // At 32 bits the descriptor byte becomes 8, and the pixel is B 8, G 0, R 255, then alpha 77.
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
    // 130 equal pixels exceed one 128-pixel run, and 129 distinct ones exceed one 128-pixel raw
    // packet, so both split into two packets.
    std::vector<TPaletteEntry> many(130, A), differ(129);
    for (int i = 0; i < 129; ++i) differ[i] = {static_cast<std::uint8_t>(i), 0, 0};
    Bytes differPackets = {0x7F};
    // Pixel i has R = i, written B, G, R as 0, 0, i; the 129th pixel, R = 128, goes into a second
    // raw packet of one.
    for (int i = 0; i < 128; ++i) differPackets.insert(differPackets.end(), {0, 0, static_cast<std::uint8_t>(i)});
    differPackets.insert(differPackets.end(), {0x00, 0, 0, 128});
    // A packet byte with the high bit set starts a run of (low seven bits + 1) copies of one B, G,
    // R pixel; without it, that many raw pixels follow. So 0x82 is three A, 0x00 is one raw pixel,
    // and 0xFF is 128 copies.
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
        t.SetBitmap(Rgb(static_cast<int>(c.row.size()), 1, c.row));
        t.SetTargaType(ttRLETrueColorImage);
        Bytes out = TargaBytes(t);
        // Type byte 10 marks the run-length true-colour form; with no depth set, the header still
        // says 24 bits.
        EXPECT_EQ(out[2], 10);
        EXPECT_EQ(out[16], 24);
        // The packets begin right after the 18-byte header.
        EXPECT_EQ(Tail(out, 18), c.packets);
    }
}

TEST(TargaWriter, PeersAndOwnReaderReadItBack)
{
    TempDir dir;
    const TBitmap pic = Random(37, 11, pf24bit, 1, 4);  // few values: runs and raw packets
    struct Case {
        const char* name;
        TTargaType type;
        TTargaColorDepthType depth;
    };
    // Each form must be read back to the same pixels by tgatoppm and by this library's reader.
    for (Case c : {Case{"24-bit", ttTrueColorImage, cd24bit}, Case{"32-bit", ttTrueColorImage, cd32bit},
                   Case{"run-length", ttRLETrueColorImage, cd24bit}}) {
        SCOPED_TRACE(c.name);
        TTarga t;
        t.SetBitmap(pic);
        t.SetTargaType(c.type);
        t.SetColorDepth(c.depth);
        const std::string file = dir.file("t.tga");
        t.SaveToFile(file);
        ExpectRaster(Netpbm("tgatoppm", file, dir), pic);
        TTarga back;
        back.LoadFromFile(file);
        TBitmap b = back.Bitmap();
        // The loaded bitmap is converted to 24 bits before comparing, so the 32-bit case compares
        // colours only.
        b.SetPixelFormat(pf24bit);
        ExpectSamePixels(b, pic);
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
    // Only pixel (5, 5) is checked; & 0xF8 keeps the top five bits, so 171 becomes 168.
    const TPaletteEntry e = pic.PixelColor(5, 5), g = back.Bitmap().PixelColor(5, 5);
    EXPECT_EQ(g, (TPaletteEntry{static_cast<std::uint8_t>(e.R & 0xF8), static_cast<std::uint8_t>(e.G & 0xF8),
                                static_cast<std::uint8_t>(e.B & 0xF8)}));

    // A ".BMP" name writes the bitmap as BMP.
    t.SaveToFile(dir.file("t.BMP"));
    TBitmap bmp = LoadBmpFile(dir.file("t.BMP"));
    // Although this TTarga was last set to 16 bits, the BMP file reads back as 32-bit.
    EXPECT_EQ(bmp.PixelFormat(), pf32bit);
    bmp.SetPixelFormat(pf24bit);
    ExpectSamePixels(bmp, pic);
}

TEST(TargaWriter, FormStreaming)
{
    TTarga t;
    t.SetBitmap(Random(3, 2, pf24bit, 2));
    TMemoryOutStream out;
    // WriteData first writes a length-prefixed name, here byte 13 and the 13 characters of
    // TMemoryStream, so the Targa header offsets below shift by 14.
    t.WriteData(out);
    EXPECT_EQ(out.Bytes()[0], 13);
    EXPECT_EQ(std::string(out.Bytes().begin() + 1, out.Bytes().begin() + 14), "TMemoryStream");
    EXPECT_EQ(out.Bytes()[14 + 2], 2);   // uncompressed
    EXPECT_EQ(out.Bytes()[14 + 16], 32);  // 32 bits
    TMemoryStream in(out.Bytes());
    TTarga back;
    // ReadData consumes the name prefix and then the image after it.
    back.ReadData(in);
    ExpectSamePixels(back.Bitmap(), t.Bitmap());

    // BMP data in its place is read as BMP.
    TMemoryOutStream bmp;
    // The prefix is a length byte and that many characters, here 3 and abc, which name no stream
    // class.
    const std::uint8_t name[] = {3, 'a', 'b', 'c'};
    bmp.PutBytes(name, sizeof name);
    SaveBmp(t.Bitmap(), bmp);
    TMemoryStream bin(bmp.Bytes());
    TTarga fromBmp;
    fromBmp.ReadData(bin);
    ExpectSamePixels(fromBmp.Bitmap(), t.Bitmap());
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
    // The file is a 128-byte header, 6 bytes of run-length data for both rows, then 769 bytes: one
    // marker byte and 256 three-byte palette entries.
    ASSERT_EQ(f.size(), 128u + 6 + 769);
    // Byte 3 is 8 bits per pixel. Bytes 8 and 10 are the right and bottom edges, width − 1 = 3 and
    // height − 1 = 1, and bytes 12 and 14 give 72 for both resolutions.
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 16), (Bytes{0x0A, 5, 1, 8, 0, 0, 0, 0, 3, 0, 1, 0, 72, 0, 72, 0}));
    // One plane, 4 bytes per line, and 1 at byte 68.
    EXPECT_EQ(f[65], 1);
    EXPECT_EQ(f[66], 4);
    EXPECT_EQ(f[68], 1);
    // Row 0 is four 7s, written as count byte 0xC4 and 7. Row 1 writes 3 and 5 as plain bytes,
    // since both are below 0xC0, and the two 9s as 0xC2 9.
    EXPECT_EQ(Bytes(f.begin() + 128, f.begin() + 134), (Bytes{0xC4, 7, 3, 5, 0xC2, 9}));
    // 12 marks the start of the palette; entry 9's red byte sits at 134 + 1 + 3 * 9.
    EXPECT_EQ(f[134], 12);
    EXPECT_EQ(f[134 + 1 + 3 * 9], b.Palette()[9].R);

    TPCXImage back;
    TMemoryStream in(f);
    back.LoadFromStream(in);
    ExpectSamePixels(back.Bitmap(), b);
    // The palette must survive the round trip as well as the pixels.
    EXPECT_EQ(back.Bitmap().Palette(), b.Palette());
}

TEST(PcxWriter, LineEncoding)
{
    struct Case {
        const char* name;
        Bytes line;
        Bytes encoded;
    };
    // 63 bytes of 0x10 followed by one 0x20.
    Bytes run63(63, 0x10);
    run63.push_back(0x20);
    // A count byte holds at most 63, so 64 equal bytes need 0xFF 0x10 plus the last 0x10 on its
    // own. A lone byte of 0xC0 or above would read as a count, so it gets a count of one, 0xC1;
    // 0xBF stays plain.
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
        // Cutting off the 128-byte header and the 769-byte palette leaves only the encoded line.
        EXPECT_EQ(Bytes(out.Bytes().begin() + 128, out.Bytes().end() - 769), c.encoded);
    }
}

TEST(PcxWriter, FormsAndPeers)
{
    TempDir dir;
    TBitmap one = Random(10, 3, pf1bit, 3);
    one.Palette() = {{0, 0, 0}, {255, 255, 255}};
    TBitmap eight = Random(13, 5, pf8bit, 4, 6);
    // Only indices 0 to 5 occur; the palette is set to 256 entries.
    eight.Palette().resize(256);
    TBitmap rgb = Rgb(2, 1, {{10, 30, 50}, {20, 40, 60}});
    TBitmap wide = Random(29, 7, pf32bit, 5, 3);

    TPCXImage img;
    img.Assign(one);
    TMemoryOutStream out;
    img.SaveToStream(out);
    // Ten 1-bit pixels need 10 bits, so each line takes 2 bytes; byte 8 is the right edge, 10 − 1
    // = 9.
    EXPECT_EQ(out.Bytes()[66], 2);  // bytes per line
    EXPECT_EQ(out.Bytes()[8], 9);   // wRight

    img.Assign(rgb);
    TMemoryOutStream out24;
    img.SaveToStream(out24);
    // 24-bit pixels are written one plane per row: red 10 and 20, then green 30 and 40, then blue
    // 50 and 60. They are plain bytes because none reach 0xC0 and no neighbours repeat, and no
    // palette follows.
    EXPECT_EQ(Tail(out24.Bytes(), 128), (Bytes{0x0A, 0x14, 0x1E, 0x28, 0x32, 0x3C}));

    img.Assign(wide);
    img.SaveToFile(dir.file("w.pcx"));
    // Saving a 32-bit bitmap leaves the image holding a 24-bit one.
    EXPECT_EQ(img.Bitmap().PixelFormat(), pf24bit);

    // Each form goes through pcxtoppm and back through this library's reader.
    for (const TBitmap* b : {&one, &eight, &rgb, &wide}) {
        SCOPED_TRACE(b->PixelFormat());
        img.Assign(*b);
        img.SaveToFile(dir.file("p.pcx"));
        ExpectRaster(Netpbm("pcxtoppm", dir.file("p.pcx"), dir), *b);
        TPCXImage back;
        back.LoadFromFile(dir.file("p.pcx"));
        ExpectSamePixels(back.Bitmap(), *b);
    }

    TPCXImage empty;
    // Zero width counts as empty: saving must throw EngineError with this text and create no file.
    empty.Assign(TBitmap(0, 3, pf8bit));
    try {
        empty.SaveToFile(dir.file("e.pcx"));
        // Reached only when SaveToFile returns without throwing.
        ADD_FAILURE() << "saved";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "The bitmap is empty");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.pcx")));
}

TEST(TiffWriter, StripLayouts)
{
    struct Case {
        int w, h;
        std::uint32_t strips, rowsPerStrip;
        std::vector<std::uint32_t> offsets, counts;
    };
    // At width 200 a row is 600 bytes, so 54 rows fill the first strip with 32400 bytes and the
    // other 46 rows take 27600; 198 + 32400 gives the second offset.
    for (const Case& c : {Case{100, 100, 1, 100, {182}, {30000}}, Case{200, 100, 2, 54, {198, 32598}, {32400, 27600}}}) {
        SCOPED_TRACE(c.w);
        // Compression is off, so each count is a plain multiple of the 600-byte row.
        TIFD d = TIFD::WriteCreate(TBitmap(c.w, c.h, pf24bit), false);
        EXPECT_EQ(d.StripeCount, c.strips);
        EXPECT_EQ(d.RowsPerStrip, c.rowsPerStrip);
        EXPECT_EQ(d.OffSets, c.offsets);
        EXPECT_EQ(d.ByteCounts, c.counts);
    }
    // PTags[7] and PTags[11] point to 182 and 190, eight bytes apart; the 16 bytes up to 198 push
    // the pixel data past the one-strip offset of 182.
    TIFD two = TIFD::WriteCreate(TBitmap(200, 100, pf24bit), false);
    EXPECT_EQ(two.PTags[7].DataOrPointer, 182u);
    EXPECT_EQ(two.PTags[11].DataOrPointer, 190u);
}

TEST(TiffWriter, Lzw)
{
    TLZW lzw;
    // The buffer is sized by MaxEncodedSize and trimmed to the length EncodeLZW returns.
    Bytes out(TLZW::MaxEncodedSize(1));
    const Bytes one = {65};
    out.resize(lzw.EncodeLZW(one, out));
    EXPECT_EQ(out, (Bytes{0x80, 0x10, 0x60, 0x20}));

    std::mt19937 rng(9);
    Bytes src(100000);
    // Values 60 to 64 only, so many strings repeat.
    for (auto& v : src) v = static_cast<std::uint8_t>(rng() % 5 + 60);
    Bytes packed(TLZW::MaxEncodedSize(src.size())), back(src.size());
    packed.resize(lzw.EncodeLZW(src, packed));
    auto r = lzw.DecodeLZW(packed, back);
    // A plain encode must decode without damage, byte for byte.
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(back, src);

    Bytes smooth(TLZW::MaxEncodedSize(src.size()));
    // SmoothEncodeLZW with 2 drops the two low bits of each byte, so the sampled check expects src
    // & 0xFC; 62 comes back as 60.
    smooth.resize(lzw.SmoothEncodeLZW(src, smooth, 2));
    lzw.DecodeLZW(smooth, back);
    for (std::size_t i = 0; i < src.size(); i += 997) EXPECT_EQ(back[i], src[i] & 0xFC);
}

// Every form libtiff reads to the same pixels, and so does our reader.
TEST(TiffWriter, LibtiffReadsWhatWeWrite)
{
    TempDir dir;
    TBitmap bw = Random(70, 9, pf1bit, 6);
    // Index 0 is white and index 1 is black.
    bw.Palette() = {{255, 255, 255}, {0, 0, 0}};
    TBitmap gray4 = Random(33, 9, pf4bit, 7);
    gray4.Palette().resize(16);
    // Sixteen evenly spaced grays: 0, 17, and so on up to 255.
    for (int i = 0; i < 16; ++i) gray4.Palette()[i] = {static_cast<std::uint8_t>(17 * i), static_cast<std::uint8_t>(17 * i), static_cast<std::uint8_t>(17 * i)};
    TBitmap gray8 = Random(31, 9, pf8bit, 8);  // default palette: gray ramp
    // Range 4 keeps every index within the four-entry palette set next.
    TBitmap colour8 = Random(12, 9, pf8bit, 9, 4);
    colour8.Palette() = {{255, 0, 0}, {0, 128, 0}, {1, 2, 3}, {9, 9, 200}};
    TBitmap rgbSmall = Random(100, 100, pf24bit, 10, 3);
    TBitmap rgbStrips = Random(300, 200, pf24bit, 11, 7);  // 5 strips
    TBitmap rgb32 = Random(17, 5, pf32bit, 12);
    struct Case {
        const char* name;
        const TBitmap* bmp;
    };
    const Case kCases[] = {{"1 bit", &bw}, {"4-bit gray", &gray4}, {"8-bit gray", &gray8}, {"8-bit colour", &colour8},
                           {"24 bits, one strip", &rgbSmall}, {"24 bits, several strips", &rgbStrips}, {"32 bits", &rgb32}};
    for (const auto& c : kCases)
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (compress ? ", LZW" : ", uncompressed"));
            TTiffImage img;
            // Assigns just the TBitmap part of the TTiffImage.
            static_cast<TBitmap&>(img) = *c.bmp;
            const std::string file = dir.file("w.tif");
            img.SaveToTifFile(file, compress);
            ExpectSamePixels(img, *c.bmp);  // the image in memory is unchanged

            // libtiff must open the file and read it through its RGBA interface, oriented so that
            // raster index y * W + x is pixel (x, y) from the top.
            TIFF* tif = TIFFOpen(file.c_str(), "r");
            ASSERT_NE(tif, nullptr);
            const int W = c.bmp->Width(), H = c.bmp->Height();
            std::vector<std::uint32_t> raster(static_cast<std::size_t>(W) * H);
            ASSERT_EQ(TIFFReadRGBAImageOriented(tif, static_cast<std::uint32_t>(W), static_cast<std::uint32_t>(H),
                                                raster.data(), ORIENTATION_TOPLEFT, 0), 1);
            TIFFClose(tif);
            int bad = 0;
            // At most three libtiff mismatches are reported; only R, G and B are compared, and the
            // raster's alpha is ignored.
            for (int y = 0; y < H && bad < 3; ++y)
                for (int x = 0; x < W && bad < 3; ++x) {
                    const std::uint32_t p = raster[static_cast<std::size_t>(y) * W + x];
                    const TPaletteEntry e = c.bmp->PixelColor(x, y);
                    if (TIFFGetR(p) != e.R || TIFFGetG(p) != e.G || TIFFGetB(p) != e.B) {
                        ADD_FAILURE() << "libtiff pixel " << x << "," << y;
                        ++bad;
                    }
                }
            TTiffImage back;
            // The same file must also load to the same pixels through this library's reader.
            back.LoadFromTifFileEx(file);
            ExpectSamePixels(back, *c.bmp);
        }
}

TEST(TiffWriter, EvenStripOffsetsAndFailures)
{
    TempDir dir;
    TTiffImage img;
    static_cast<TBitmap&>(img) = Random(300, 200, pf24bit, 13);
    TMemoryOutStream out;
    // LZW output, so strip sizes vary and some can be odd.
    img.SaveTiffToStream(out, true);
    TMemoryStream in(out.Bytes());
    TIFD d = TIFD::CreateFromStream(in);
    ASSERT_GT(d.StripeCount, 1u);
    bool odd = false;
    // Every strip must begin at an even offset; an odd byte count must also occur, or the even
    // offsets would show no padding.
    for (std::uint32_t i = 0; i < d.StripeCount; ++i) {
        EXPECT_EQ(d.OffSets[i] % 2, 0u);
        odd = odd || d.ByteCounts[i] % 2;
    }
    EXPECT_TRUE(odd) << "no strip of odd size to show the padding";

    TTiffImage empty;
    // An image with no pixels must throw, and the check after the catch confirms no file was
    // created.
    try {
        empty.SaveToTifFile(dir.file("e.tif"), true);
        ADD_FAILURE() << "saved";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "Saving TIFF image failed - the bitmap is empty");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.tif")));
    try {
        // A path under a missing directory reports the system's error text inside the same
        // message.
        img.SaveToTifFile(dir.file("no/such/dir/x.tif"), false);
        ADD_FAILURE() << "saved";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "Saving TIFF image failed - No such file or directory");
    }
}
