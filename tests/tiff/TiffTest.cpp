/*
 * Tests the own TIFF reader piece by piece: the directory parser TIFD, the LZW decoder TLZW and
 * whole-image decoding in TTiffImage. Test files are built entry by entry with TiffBuilder. LZW
 * strips come from a separate reference encoder, so the decoder is never checked against its own
 * output. GrayTiff cuts a gray picture into strips and can apply horizontal differencing before
 * LZW, in the order TIFF stores them. Failure cases run twice: once with the libtiff fallback off,
 * to see the own decoder's reason, and once with it on, to see which files libtiff takes over.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/LzwReference.h"
#include "common/ThrowCause.h"
#include "common/TiffBuilder.h"
#include "support/Error.h"
#include "support/Stream.h"
#include "tiff/IFD_Module.h"
#include "tiff/LZW_Module.h"
#include "tiff/TiffImage.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// TIFF tag numbers for the tags used more than once; tiled's 324 stays a literal.
enum Tag : std::uint16_t {
    kWidth = 256, kLength = 257, kBits = 258, kCompression = 259, kPhotometric = 262, kFillOrder = 266,
    kStripOffsets = 273, kOrientation = 274, kSamples = 277, kRowsPerStrip = 278, kStripByteCounts = 279,
    kPredictor = 317, kColorMap = 320,
};

TIFD ParseBytes(const Bytes& file)
{
    TMemoryStream s(file);
    return TIFD::CreateFromStream(s);
}

// LZW strips from the textbook encoder: TIFF's LZW is PostScript's with
// EarlyChange 1, and this one shares no code with the decoder under test.
Bytes Lzw(const Bytes& raw) { return LzwReference(raw); }

// A gray 8-bit image of w x h, rows per strip rps, uncompressed or LZW.
Bytes GrayTiff(int w, int h, const Bytes& pixels, std::uint32_t rps, bool lzw = false, bool predictor = false,
               bool big = false)
{
    // big selects TiffBuilder's other layout; the strips test uses it for its big-endian case.
    TiffBuilder t(big);
    std::vector<std::uint32_t> offsets, counts;
    // Strips of rps rows, with the last one shorter: 5 rows at rps 3 give strips of 3 and 2.
    for (int y = 0; y < h; y += static_cast<int>(rps)) {
        int rows = std::min<int>(static_cast<int>(rps), h - y);
        Bytes strip(pixels.begin() + y * w, pixels.begin() + (y + rows) * w);
        // Differencing runs right to left, so each pixel subtracts its neighbour's original value:
        // a row 0 13 26 becomes 0 13 13.
        if (predictor)
            for (int r = 0; r < rows; ++r)
                for (int x = w - 1; x > 0; --x) strip[r * w + x] = static_cast<std::uint8_t>(strip[r * w + x] - strip[r * w + x - 1]);
        // Compression comes after the predictor, so a reader must undo LZW first and then the
        // differencing.
        if (lzw) strip = Lzw(strip);
        offsets.push_back(t.data(strip));
        counts.push_back(static_cast<std::uint32_t>(strip.size()));
    }
    // Compression 5 is LZW and 1 is none; photometric 1 is BlackIsZero.
    t.longTag(kWidth, w).longTag(kLength, h).shortTag(kBits, 8).shortTag(kCompression, lzw ? 5 : 1);
    t.shortTag(kPhotometric, 1).tag(kStripOffsets, 4, offsets).tag(kStripByteCounts, 4, counts);
    t.longTag(kRowsPerStrip, rps);
    if (predictor) t.shortTag(kPredictor, 2);
    return t.build();
}

void LoadBytes(TTiffImage& img, const Bytes& file)
{
    TMemoryStream s(file);
    img.LoadTiffFromStream(s);
}

// library: whether files the own decoder does not read go on to libtiff.
std::string FailureOf(const Bytes& file, bool library = true)
{
    TTiffImage img;
    img.SetLibraryFallback(library);
    return FailureText([&] { LoadBytes(img, file); }, "loaded");
}

}  // namespace

TEST(TiffDirectory, DefaultsAndValueRules)
{
    TiffBuilder t;
    // Six bytes of 1 make one 2 x 1 RGB row.
    std::uint32_t strip = t.data(Bytes(6, 1));
    t.longTag(kWidth, 2).longTag(kLength, 1).tag(kBits, 3, {8, 8, 8}).shortTag(kSamples, 3);
    // Orientation 0 and Predictor 3 fall outside what the reader accepts, so they end up as 1 and
    // as no prediction.
    t.longTag(kStripOffsets, strip).longTag(kStripByteCounts, 6).shortTag(kOrientation, 0).shortTag(kPredictor, 3);
    TIFD d = ParseBytes(t.build());
    // A missing RowsPerStrip defaults to 2^32 - 1, one strip for any height.
    EXPECT_EQ(d.RowsPerStrip, 4294967295u);
    EXPECT_EQ(d.Orientation, 1);
    EXPECT_EQ(d.FillOrder, 1);
    EXPECT_EQ(d.BitsPerSample, 8);
    // Three 8-bit samples give 24 bits per pixel.
    EXPECT_EQ(d.BitsPerPixel, 24);
    EXPECT_FALSE(d.Prediction);
    EXPECT_EQ(d.StripeCount, 1u);
    EXPECT_EQ(d.OffSets[0], strip);
    EXPECT_EQ(d.ByteCounts[0], 6u);
    EXPECT_EQ(d.Compression, 1);
    EXPECT_EQ(d.NextIFD, 0u);

    // Two SHORT values lie inside the entry, low half first.
    TiffBuilder u;
    // Two 2-byte SHORT values fill the 4-byte value field, so no table outside the entry is
    // needed.
    u.longTag(kWidth, 1).longTag(kLength, 2).tag(kBits, 3, {8, 8}).tag(kStripOffsets, 3, {8, 9}).tag(kStripByteCounts, 3, {1, 1});
    u.shortTag(kPredictor, 2);
    TIFD e = ParseBytes(u.build());
    EXPECT_EQ(e.BitsPerSample, 8);
    EXPECT_EQ(e.OffSets, (std::vector<std::uint32_t>{8, 9}));
    EXPECT_TRUE(e.Prediction);
}

TEST(TiffDirectory, ColorMapScalesLinearly)
{
    // The map lists all reds, then all greens, then all blues, 256 each for 8 bits.
    std::vector<std::uint32_t> map(3 * 256, 0);
    map[0 * 256 + 1] = 65535;
    map[1 * 256 + 1] = 32896;  // 128 * 257
    map[2 * 256 + 1] = 257;
    // Rounded to the nearest, where truncating or taking the high byte differ.
    map[0 * 256 + 2] = 129;    // 0.502: 1
    map[1 * 256 + 2] = 65280;  // 254.0: 254, not its high byte 255
    TiffBuilder t;
    // StripOffsets without any data is enough, as only the directory is parsed.
    t.longTag(kWidth, 1).longTag(kLength, 1).shortTag(kBits, 8).shortTag(kPhotometric, 3).longTag(kStripOffsets, 8);
    // Type 3 writes the 768 values as SHORTs.
    t.tag(kColorMap, 3, map);
    TIFD d = ParseBytes(t.build());
    // GetColor takes the index, then the channel; 32896 / 257 is 128, and 257 / 257 is 1.
    EXPECT_EQ(d.GetColor(1, 0), 255);
    EXPECT_EQ(d.GetColor(1, 1), 128);
    EXPECT_EQ(d.GetColor(1, 2), 1);
    EXPECT_EQ(d.GetColor(2, 0), 1);
    EXPECT_EQ(d.GetColor(2, 1), 254);
    EXPECT_EQ(d.GetColor(0, 0), 0);
}

TEST(TiffDirectory, Refused)
{
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    TiffBuilder noStrips;
    noStrips.longTag(kWidth, 1).longTag(kLength, 1);
    TiffBuilder tiled;
    // Tag 324 marks the image as tiled.
    tiled.longTag(kWidth, 1).longTag(kLength, 1).longTag(324, 8);
    Bytes cutDirectory = TiffBuilder().longTag(kWidth, 1).longTag(kStripOffsets, 8).build();
    // Dropping the last 10 bytes leaves the directory reaching past the end of the file.
    cutDirectory.resize(cutDirectory.size() - 10);
    TiffBuilder tableOut;
    // Two LONG offsets need 8 bytes, more than an entry's value field, so they lie in a table
    // outside the entry.
    tableOut.longTag(kWidth, 1).longTag(kLength, 2).tag(kStripOffsets, 4, {8, 9}).tag(kStripByteCounts, 4, {1, 1});
    Bytes tableCut = tableOut.build();
    // Cutting 6 bytes off the end leaves the table reaching past the file.
    tableCut.resize(tableCut.size() - 6);
    const Case kCases[] = {
        {"not TIFF", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, "Reading TIFF file failed - not a TIFF file"},
        {"too short for a header", {'I', 'I', 42}, "Reading TIFF file failed - not a TIFF file"},
        {"no strips", noStrips.build(), "Reading TIFF file failed - the image has no strips"},
        {"tiled", tiled.build(), "Reading TIFF file failed - tiled TIFF images are not supported"},
        {"directory cut", cutDirectory, "Reading TIFF file failed - The file ends before the image is complete"},
        {"strip table cut", tableCut, "Reading TIFF file failed - The file ends before the image is complete"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_TEXT(ParseBytes(c.file), ErrorCause::TiffFailed, c.message);
    }
}

TEST(TiffLzw, Streams)
{
    struct Case {
        const char* name;
        Bytes in;
        std::size_t room;
        Bytes out;
        bool damaged;
    };
    // Codes are 9 bits, most significant bit first, so 0x80 0x10 0x60 0x20 reads as 256 (Clear),
    // 65 and 257 (End). Code 258 is the one about to be defined, so it decodes as the previous
    // string plus its own first byte, AA. Room for two bytes stops the output without counting as
    // damage, and input that ends after Clear writes nothing and is not damage either. Code 259
    // arrives while 258 is the next free one, and the last case starts with 65 instead of Clear.
    const Case kCases[] = {
        {"one byte", {0x80, 0x10, 0x60, 0x20}, 8, {65}, false},
        {"code defined by itself", {0x80, 0x10, 0x60, 0x50, 0x10}, 8, {65, 65, 65}, false},
        {"clear then end", {0x80, 0x40, 0x40}, 8, {}, false},
        {"output ends first", {0x80, 0x10, 0x60, 0x50, 0x10}, 2, {65, 65}, false},
        {"input ends without end code", {0x80, 0x10}, 8, {}, false},
        {"code beyond the next free one", {0x80, 0x10, 0x60, 0x60, 0x10}, 8, {65}, true},
        {"no Clear first", {0x20, 0x80, 0x40}, 8, {}, true},
    };
    TLZW lzw;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // out starts filled with 0xEE and is cut to r.written, so only the bytes the decoder
        // reports are compared.
        Bytes out(c.room, 0xEE);
        auto r = lzw.DecodeLZW(c.in, out);
        out.resize(r.written);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(r.damaged, c.damaged);
    }
}

// The EPS writer's encoder speaks the same dialect: long varied data with
// several table resets decodes in full.
TEST(TiffLzw, DecodesLongStreamsWithResets)
{
    // A fixed seed gives the same data on every run.
    std::mt19937 rng(3);
    Bytes raw(200000);
    // Mostly values 0..6, with about one byte in fifty raised by 100, so the string table fills
    // and is cleared several times over 200000 bytes.
    for (auto& v : raw) v = static_cast<std::uint8_t>(rng() % 7 + (rng() % 50 == 0 ? 100 : 0));
    Bytes out(raw.size());
    TLZW lzw;
    auto r = lzw.DecodeLZW(Lzw(raw), out);
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(r.written, raw.size());
    EXPECT_EQ(out, raw);
}

TEST(TiffImage, StripsAndPredictor)
{
    // A 4 x 5 picture whose bytes are i * 13, kept mod 256 by the cast.
    Bytes px(4 * 5);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 13);
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case kCases[] = {
        {"two strips of 3 and 2 rows", GrayTiff(4, 5, px, 3)},
        {"LZW with predictor, strips of 2", GrayTiff(4, 5, px, 2, true, true)},
        {"big-endian LZW", GrayTiff(4, 5, px, 5, true, false, true)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TTiffImage img;
        LoadBytes(img, c.file);
        ASSERT_EQ(img.PixelFormat(), pf8bit);
        for (int y = 0; y < 5; ++y) EXPECT_EQ(Bytes(img.ScanLine(y), img.ScanLine(y) + 4), Bytes(px.begin() + 4 * y, px.begin() + 4 * y + 4));
        // An 8-bit gray image carries a gray-ramp palette, so entry 200 is 200 200 200.
        EXPECT_EQ(img.Palette()[200], (TPaletteEntry{200, 200, 200}));
    }
    TTiffImage one;
    // A single column has nothing to difference, so the predictor leaves it as stored and the last
    // row reads 7.
    LoadBytes(one, GrayTiff(1, 3, {9, 8, 7}, 3, true, true));
    EXPECT_EQ(one.ScanLine(2)[0], 7);
}

TEST(TiffImage, EmptyImageLoadsEmpty)
{
    TiffBuilder t;
    // Height 0 with a 0-byte strip loads as an empty image instead of failing.
    t.longTag(kWidth, 4).longTag(kLength, 0).shortTag(kBits, 8).longTag(kStripOffsets, 8).longTag(kStripByteCounts, 0);
    TTiffImage img;
    LoadBytes(img, t.build());
    EXPECT_TRUE(img.Empty());
}

TEST(TiffImage, RefusedImages)
{
    Bytes px(16, 5);
    Bytes damagedLzw = GrayTiff(4, 4, px, 4, true);
    // Flipping every bit of byte 10 corrupts the code stream.
    damagedLzw[10] ^= 0xFF;  // inside the strip's code stream
    // LZW for 8 bytes where the 4 x 4 image needs 16, so the stream ends early.
    Bytes shortLzw = Lzw(Bytes(8, 5));
    TiffBuilder shortStrip;
    std::uint32_t at = shortStrip.data(shortLzw);
    shortStrip.longTag(kWidth, 4).longTag(kLength, 4).shortTag(kBits, 8).shortTag(kCompression, 5).shortTag(kPhotometric, 1);
    shortStrip.longTag(kStripOffsets, at).longTag(kStripByteCounts, static_cast<std::uint32_t>(shortLzw.size()));

    // mapValues 0 writes no map; 3 * 16 holds 16 entries where 8 bits need 256.
    auto palette = [](std::size_t mapValues) {
        TiffBuilder t;
        std::uint32_t s = t.data({0});
        t.longTag(kWidth, 1).longTag(kLength, 1).shortTag(kBits, 8).shortTag(kPhotometric, 3);
        t.longTag(kStripOffsets, s).longTag(kStripByteCounts, 1);
        if (mapValues) t.tag(kColorMap, 3, std::vector<std::uint32_t>(mapValues, 0));
        return t.build();
    };
    // Each image carries 64 bytes of strip data, whatever size it declares.
    auto header = [](std::uint32_t w, std::uint32_t h, unsigned compression, std::uint32_t rps = 0xFFFFFFFF) {
        TiffBuilder t;
        std::uint32_t s = t.data(Bytes(64, 1));
        t.longTag(kWidth, w).longTag(kLength, h).shortTag(kBits, 8).shortTag(kCompression, compression).shortTag(kPhotometric, 1);
        t.longTag(kStripOffsets, s).longTag(kStripByteCounts, 64).longTag(kRowsPerStrip, rps);
        return t.build();
    };
    TiffBuilder stripOut;
    // Offset 5000 lies past the end of this small file.
    stripOut.longTag(kWidth, 4).longTag(kLength, 1).shortTag(kBits, 8).longTag(kStripOffsets, 5000).longTag(kStripByteCounts, 4);
    TiffBuilder cmyk;
    // Four samples with photometric 5 make 32 bits per pixel.
    cmyk.longTag(kWidth, 1).longTag(kLength, 1).tag(kBits, 3, {8, 8, 8, 8}).shortTag(kSamples, 4).shortTag(kPhotometric, 5);
    cmyk.longTag(kStripOffsets, 8);

    struct Case {
        const char* name;
        Bytes file;
        const char* message;  // of the own decoder
        bool handedOn = false;  // a kind libtiff reads: the file does not fail so
    };
    // Four rows at 2 per strip need two strips, but the header gives one. CMYK is the only kind
    // here that libtiff goes on to read. At 8 bits, 10000 x 10000 needs 100000000 bytes, far
    // beyond the 64 in the file, whether the data is stored raw or as LZW.
    const Case kCases[] = {
        {"damaged LZW", damagedLzw, "Reading TIFF file failed - the LZW data is damaged"},
        {"LZW ends before the strip", shortStrip.build(), "Reading TIFF file failed - the LZW data is damaged"},
        {"palette without a map", palette(0), "Reading TIFF file failed - the colour map is missing or too short"},
        {"palette with a short map", palette(3 * 16), "Reading TIFF file failed - the colour map is missing or too short"},
        {"strip beyond the file", stripOut.build(), "Reading TIFF file failed - The file ends before the image is complete"},
        {"RowsPerStrip 0", header(4, 4, 1, 0), "Reading TIFF file failed - RowsPerStrip is 0"},
        {"too few strips", header(4, 4, 1, 2), "Reading TIFF file failed - the strips do not cover the image"},
        {"CMYK", cmyk.build(),
         "Reading TIFF file failed - photometric interpretation 5 is not supported for 32 bits per pixel", true},
        {"65536 wide", header(65536, 1, 1),
         "Reading TIFF file failed - The image is too large: 65536 x 1 pixels, more than 65535 on a side"},
        {"uncompressed larger than the file", header(10000, 10000, 1),
         "Reading TIFF file failed - The file is too short for the image its header declares"},
        {"LZW that cannot expand so far", header(10000, 10000, 5),
         "Reading TIFF file failed - The file is too short for the image its header declares"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // With the fallback off, the own decoder's reason is expected.
        EXPECT_EQ(FailureOf(c.file, false), c.message);
        // A damaged file keeps the own decoder's reason.
        EXPECT_EQ(FailureOf(c.file), c.handedOn ? "loaded" : c.message);
    }
}
