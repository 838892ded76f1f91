// The libtiff road: small files written by libtiff itself (or built entry by
// entry) whose pixels are known, for the conversions of each kind of picture.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "common/TempDir.h"
#include "common/ThrowCause.h"
#include "common/TiffBuilder.h"
#include "support/Error.h"
#include "support/Stream.h"
#include "tiff/TiffImage.h"
#include "tiff/TiffLibrary.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// Settings for one picture written through libtiff. Fields left out of a designated initializer
// keep these defaults, so {.width = 4, .bits = 2} is a 4 x 1, 2-bit, single-sample gray image,
// Deflate-compressed, in orientation 1.
struct Image {
    std::uint32_t width = 1, height = 1;
    std::uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t format = SAMPLEFORMAT_UINT, compression = COMPRESSION_ADOBE_DEFLATE, orientation = 1;
};

// One image written through libtiff; rows holds the rows as libtiff takes
// them (samples of 16 and 32 bits in the machine's order).
Bytes Written(const Image& im, const Bytes& rows, const std::function<void(TIFF*)>& more = {})
{
    // The file goes to disk because TIFFOpen takes a path; dir must stay alive until ReadFileBytes
    // has read the file back.
    TempDir dir;
    const std::string path = dir.file("t.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) throw std::runtime_error("cannot write " + path);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, im.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, im.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, im.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, im.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, im.photometric);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, im.format);
    TIFFSetField(t, TIFFTAG_COMPRESSION, im.compression);
    TIFFSetField(t, TIFFTAG_ORIENTATION, im.orientation);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds the whole image, so every row belongs to a single run of scanlines.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, im.height);
    // The caller's extra tags are set after the standard ones and before any scanline is written,
    // since libtiff wants the tags fixed before the first row.
    if (more) more(t);
    const auto row = static_cast<std::size_t>(TIFFScanlineSize(t));
    // TIFFScanlineSize packs sub-byte samples and rounds each row up to whole bytes: 9 pixels at 4
    // bits take 5 bytes, so a 9 x 2 image needs exactly 10.
    if (rows.size() != row * im.height) throw std::runtime_error("rows of the wrong size");
    // TIFFWriteScanline takes a non-const buffer, hence the cast; rows go in from top to bottom,
    // with 0 as the plane.
    for (std::uint32_t y = 0; y < im.height; ++y) TIFFWriteScanline(t, const_cast<std::uint8_t*>(rows.data() + y * row), y, 0);
    // Closing writes out the directory and the strip; reading the file before this would see it
    // incomplete.
    TIFFClose(t);
    return ReadFileBytes(path);
}

template <typename T>
Bytes Native(std::initializer_list<T> values)
{
    // Each value is copied with memcpy in the machine's byte order, so Native<std::uint16_t>({1,
    // 2}) is 4 bytes; this suits libtiff's in-memory rows, not a file's fixed order.
    Bytes b(values.size() * sizeof(T));
    std::size_t i = 0;
    for (T v : values) std::memcpy(b.data() + sizeof(T) * i++, &v, sizeof(T));
    return b;
}

TTiffImage Load(const Bytes& file)
{
    // Keeps the image's default fallback setting, under which the tests expect files the own
    // decoder hands on to load.
    TMemoryStream s(file);
    TTiffImage img;
    img.LoadTiffFromStream(s);
    return img;
}

std::string FailureOf(const Bytes& file, bool library = true)
{
    TTiffImage img;
    // library false confines the load to the own decoder; the tests take "loaded" to mean nothing
    // was thrown.
    img.SetLibraryFallback(library);
    TMemoryStream s(file);
    return FailureText([&] { img.LoadTiffFromStream(s); }, "loaded");
}

std::vector<TPaletteEntry> Colors(const TBitmap& b)
{
    // Pixels come out row by row from the top, left to right, in the order the expected lists use.
    std::vector<TPaletteEntry> out;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) out.push_back(b.PixelColor(x, y));
    return out;
}

TPaletteEntry Gray(int v)
{
    // A gray level as an entry with equal red, green and blue.
    const auto g = static_cast<std::uint8_t>(v);
    return {g, g, g};
}

}  // namespace

// Every depth scales as v * 255 / max, rounded; gray lands in 8 bits.
TEST(TiffLibrary, SamplesScaleToEightBits)
{
    // NaN has no literal, so the floating-point case builds it here.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Image image;
        Bytes rows;
        TPixelFormat pf;
        std::vector<TPaletteEntry> colors;
    };
    // Worked: 16-bit 32767 gives 32767 * 255 / 65535 = 127.498, so 127, while 32768 gives 127.502,
    // so 128. The 12-bit bytes 00 07 FF 80 0F FF hold 0, 2047, 2048 and 4095, and the 2-bit 0x1B
    // holds 0 1 2 3. Floats clamp to 0..1 with NaN as 0, so 0.25 gives 63.75, rounded to 64. Alpha
    // is dropped without weighting the gray. CMYK 128 64 0 51 gives red (255 - 128) * (255 - 51) /
    // 255 = 101.6, so 102.
    const Case kCases[] = {
        {"16-bit gray", {.width = 6, .bits = 16}, Native<std::uint16_t>({0, 128, 32767, 32768, 65535, 257 * 200}), pf8bit,
         {Gray(0), Gray(0), Gray(127), Gray(128), Gray(255), Gray(200)}},
        {"16-bit gray, WhiteIsZero", {.width = 3, .bits = 16, .photometric = PHOTOMETRIC_MINISWHITE},
         Native<std::uint16_t>({0, 32768, 65535}), pf8bit, {Gray(255), Gray(127), Gray(0)}},
        {"12-bit gray", {.width = 4, .bits = 12}, {0x00, 0x07, 0xFF, 0x80, 0x0F, 0xFF}, pf8bit,
         {Gray(0), Gray(127), Gray(128), Gray(255)}},
        {"2-bit gray", {.width = 4, .bits = 2}, {0x1B}, pf8bit, {Gray(0), Gray(85), Gray(170), Gray(255)}},
        {"32-bit gray", {.width = 2, .bits = 32}, Native<std::uint32_t>({0x7FFFFFFF, 0xFFFFFFFF}), pf8bit,
         {Gray(127), Gray(255)}},
        {"floating-point gray", {.width = 5, .bits = 32, .format = SAMPLEFORMAT_IEEEFP},
         Native<float>({-1.0f, 0.5f, 2.0f, nan, 0.25f}), pf8bit, {Gray(0), Gray(128), Gray(255), Gray(0), Gray(64)}},
        {"gray and alpha", {.width = 2, .samples = 2}, {10, 0, 200, 255}, pf8bit, {Gray(10), Gray(200)},
         },
        {"16-bit RGB", {.width = 2, .bits = 16, .samples = 3, .photometric = PHOTOMETRIC_RGB},
         Native<std::uint16_t>({32767, 32768, 65535, 0, 257, 514}), pf24bit, {{127, 128, 255}, {0, 1, 2}}},
        {"8-bit CMYK", {.width = 4, .samples = 4, .photometric = PHOTOMETRIC_SEPARATED},
         {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 128, 64, 0, 51}, pf24bit,
         {{255, 255, 255}, {0, 255, 255}, {0, 0, 0}, {102, 153, 204}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Only the gray-and-alpha case has two samples.
        const bool alpha = c.image.samples == 2;
        const Bytes file = Written(c.image, c.rows, [&](TIFF* t) {
            if (alpha) {
                // Marks the second sample as unassociated alpha, so libtiff counts one gray
                // channel plus one extra sample rather than two colour channels.
                const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
                TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
            }
        });
        TTiffImage img = Load(file);
        EXPECT_EQ(img.PixelFormat(), c.pf);
        EXPECT_EQ(Colors(img), c.colors);
    }
}

// L*a*b*: white and black land on sRGB's; a* and b* are signed in CIELab and
// offset by 128 in ICCLab, in 8 and 16 bits alike.
TEST(TiffLibrary, LabColours)
{
    // Width follows from the row bytes: 12 bytes at 8 bits are 12 / 3 / 1 = 4 pixels, and 24 bytes
    // at 16 bits are 24 / 3 / 2 = 4.
    auto lab = [](std::uint16_t photometric, std::uint16_t bits, const Bytes& rows) {
        return Load(Written({.width = static_cast<std::uint32_t>(rows.size() / 3 / (bits / 8)), .bits = bits, .samples = 3,
                             .photometric = photometric},
                            rows));
    };
    // The pixels are white (L 255), black, then L 136 with a* 80 and b* 67, and L 136 with a* -80
    // (176 as a signed byte) and b* 67.
    const TTiffImage cie = lab(PHOTOMETRIC_CIELAB, 8, {255, 0, 0, 0, 0, 0, 136, 80, 67, 136, 176, 67});
    // The same four colours with a* and b* offset by 128: 208 is 80, 48 is -80 and 195 is 67.
    const TTiffImage icc = lab(PHOTOMETRIC_ICCLAB, 8, {255, 128, 128, 0, 128, 128, 136, 208, 195, 136, 48, 195});
    // At 16 bits, L 34952 is 136 * 257, and a* and b* sit in the high byte, so -80 * 256 goes in
    // as its two's-complement pattern.
    const TTiffImage cie16 =
        lab(PHOTOMETRIC_CIELAB, 16, Native<std::uint16_t>({65535, 0, 0, 0, 0, 0, 34952, 80 * 256, 67 * 256, 34952,
                                                           static_cast<std::uint16_t>(-80 * 256), 67 * 256}));
    for (const TTiffImage* img : {&cie, &icc, &cie16}) {
        ASSERT_EQ(img->PixelFormat(), pf24bit);
        EXPECT_EQ(img->PixelColor(0, 0), (TPaletteEntry{255, 255, 255}));
        EXPECT_EQ(img->PixelColor(1, 0), (TPaletteEntry{0, 0, 0}));
        // a* = 80: red; a* = -80: green over red.
        const TPaletteEntry red = img->PixelColor(2, 0), green = img->PixelColor(3, 0);
        EXPECT_GT(red.R, 240);
        EXPECT_LT(red.G, 60);
        EXPECT_GT(green.G, green.R);
    }
    // Equal pixels from both encodings show that the 128 offset is undone exactly.
    EXPECT_EQ(Colors(cie), Colors(icc));
}

// Palette stays palette up to 8 bits; a 16-bit map gives 24 bits.
TEST(TiffLibrary, Palettes)
{
    // A map of n entries. Red climbs and green falls by 257 per index, repeating every 256, while
    // blue stays at 257 * 7, which scales to 7.
    auto map = [](std::size_t n) {
        std::vector<std::uint16_t> r(n), g(n), b(n);
        for (std::size_t i = 0; i < n; ++i)
            r[i] = static_cast<std::uint16_t>(257 * (i % 256)), g[i] = static_cast<std::uint16_t>(257 * (255 - i % 256)),
            b[i] = static_cast<std::uint16_t>(257 * 7);
        return std::vector<std::vector<std::uint16_t>>{r, g, b};
    };
    auto withMap = [](std::vector<std::vector<std::uint16_t>> m) {
        // The map is captured by value, so its arrays stay valid whenever Written calls the
        // lambda.
        return [m](TIFF* t) { TIFFSetField(t, TIFFTAG_COLORMAP, m[0].data(), m[1].data(), m[2].data()); };
    };
    // A 2-bit palette needs 4 entries, and 0x1B selects indices 0, 1, 2 and 3.
    const TTiffImage two = Load(Written({.width = 4, .bits = 2, .photometric = PHOTOMETRIC_PALETTE}, {0x1B}, withMap(map(4))));
    EXPECT_EQ(two.PixelFormat(), pf8bit);
    EXPECT_EQ(two.Palette().size(), 4u);
    EXPECT_EQ(Colors(two), (std::vector<TPaletteEntry>{{0, 255, 7}, {1, 254, 7}, {2, 253, 7}, {3, 252, 7}}));
    // Rounded to the nearest as the own decoder scales: 129 is 1, 65280 is 254.
    const TTiffImage rounded = Load(Written({.width = 2, .bits = 2, .photometric = PHOTOMETRIC_PALETTE}, {0x10},
                                            withMap({{129, 65280, 0, 0}, {65280, 129, 0, 0}, {0, 65535, 0, 0}})));
    // 0x10 at 2 bits selects indices 0 and 1; entry 1's blue is 65535, which gives 255.
    EXPECT_EQ(Colors(rounded), (std::vector<TPaletteEntry>{{1, 254, 0}, {254, 1, 255}}));

    // 16-bit indices need a 65536-entry map. Index 300 gives 300 % 256 = 44 in red and 255 - 44 =
    // 211 in green.
    const TTiffImage wide = Load(
        Written({.width = 2, .bits = 16, .photometric = PHOTOMETRIC_PALETTE}, Native<std::uint16_t>({300, 65535}), withMap(map(65536))));
    EXPECT_EQ(wide.PixelFormat(), pf24bit);
    EXPECT_EQ(Colors(wide), (std::vector<TPaletteEntry>{{44, 211, 7}, {255, 0, 7}}));
}

// Orientation turns the picture as the tag says, in every pixel format.
TEST(TiffLibrary, Orientation)
{
    // Stored rows 1 2 3 / 4 5 6, seen under each orientation.
    const std::vector<std::vector<int>> kSeen = {
        {},
        {1, 2, 3, 4, 5, 6},  // 1: as stored
        {3, 2, 1, 6, 5, 4},  // 2: mirrored
        {6, 5, 4, 3, 2, 1},  // 3: turned half round
        {4, 5, 6, 1, 2, 3},  // 4: upside down
        {1, 4, 2, 5, 3, 6},  // 5: transposed, 2 wide
        {4, 1, 5, 2, 6, 3},  // 6: a quarter turn clockwise
        {6, 3, 5, 2, 4, 1},  // 7: transverse
        {3, 6, 2, 5, 1, 4},  // 8: a quarter turn counter-clockwise
    };
    // o runs through the eight orientation values, so kSeen[0] is never read.
    for (std::uint16_t o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const TTiffImage gray = Load(Written({.width = 3, .height = 2, .orientation = o}, {1, 2, 3, 4, 5, 6}));
        // Orientations 5 to 8 swap the axes, so the 3 x 2 stored picture becomes 2 wide.
        ASSERT_EQ(gray.Width(), o >= 5 ? 2 : 3);
        std::vector<TPaletteEntry> want;
        for (int v : kSeen[o]) want.push_back(Gray(v));
        EXPECT_EQ(Colors(gray), want);

        // 1 and 4 bits, 9 x 2 so that rows cross a byte, against 8 bits of the same picture.
        Bytes bits8(18), bits4(10), bits1(4);
        for (int i = 0; i < 18; ++i) {
            // Sixteen levels, shifted by the row index so that the two rows differ; 17 * v spreads
            // them over 0..255, so 15 becomes 255.
            const int v = (i * 7 + i / 9) % 16;
            bits8[i] = static_cast<std::uint8_t>(17 * v);
            // Each 9-pixel row takes 5 bytes at 4 bits, high nibble first: pixel 10 is row 1,
            // column 1, the low nibble of byte 5.
            bits4[i / 9 * 5 + (i % 9) / 2] |= static_cast<std::uint8_t>((i % 9) % 2 ? v : v << 4);
        }
        Bytes ones(18);
        for (int i = 0; i < 18; ++i) {
            // Every third pixel plus pixel 8 is white. Pixel 8 is a row's ninth, the top bit of
            // the row's second byte, so the set bits cross a byte boundary.
            ones[i] = (i % 3 == 0 || i == 8) ? 255 : 0;
            // Each row takes 2 bytes, with the leftmost pixel in the top bit.
            if (ones[i]) bits1[i / 9 * 2 + (i % 9) / 8] |= static_cast<std::uint8_t>(0x80 >> ((i % 9) % 8));
        }
        const Image nine{.width = 9, .height = 2, .orientation = o};
        Image four = nine, one = nine;
        // Each depth gets its own compression, PackBits for 4 bits and CCITT Group 4 for 1 bit, so
        // orientation is checked on more than one decoding path.
        four.bits = 4, four.compression = COMPRESSION_PACKBITS;
        one.bits = 1, one.compression = COMPRESSION_CCITTFAX4;
        const TTiffImage i4 = Load(Written(four, bits4)), i8 = Load(Written(nine, bits8));
        const TTiffImage i1 = Load(Written(one, bits1)), o8 = Load(Written(nine, ones));
        EXPECT_EQ(i4.PixelFormat(), pf4bit);
        EXPECT_EQ(i1.PixelFormat(), pf1bit);
        // The 8-bit images serve as the reference, since the gray case above checks 8-bit
        // orientation pixel by pixel.
        EXPECT_EQ(Colors(i4), Colors(i8));
        EXPECT_EQ(Colors(i1), Colors(o8));
    }
}

// What the own decoder hands on, and the reason it gives when on its own.
TEST(TiffLibrary, HandedOn)
{
    // FillOrder 2: the leftmost pixel in the lowest bit.
    TiffBuilder lsb;
    // Two bytes with only the lowest bit set: under FillOrder 2 these are pixels 0 and 8, which
    // WhiteIsZero (262 = 0) turns black; the rest are white.
    std::uint32_t at = lsb.data({0x01, 0x01});
    // Tags 256 and 257 give the 9 x 1 size, 258 one bit per sample, 266 the fill order, and 273
    // and 279 the strip's offset and its 2 bytes.
    lsb.longTag(256, 9).longTag(257, 1).shortTag(258, 1).shortTag(262, 0).shortTag(266, 2).longTag(273, at).longTag(279, 2);
    // Separate planes: all red, then green, then blue.
    TiffBuilder planes;
    // Three 2-byte planes at at, at + 2 and at + 4: red 10 20, green 30 40, blue 50 60, so pixel 0
    // is 10 30 50.
    at = planes.data({10, 20, 30, 40, 50, 60});
    // Tag 277 gives 3 samples, and 284 = 2 asks for separate planes.
    planes.longTag(256, 2).longTag(257, 1).tag(258, 3, {8, 8, 8}).shortTag(262, 2).shortTag(277, 3).shortTag(284, 2);
    planes.tag(273, 4, {at, at + 2, at + 4}).tag(279, 4, {2, 2, 2});
    // BigTIFF: version 43, 8-byte offsets.
    Bytes big = {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    // Builds a 20-byte BigTIFF entry: tag, type, a count of 1 in 8 bytes, then the value's low two
    // bytes. Two bytes are enough because every value here is below 65536.
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint64_t value) {
        const std::uint8_t e[20] = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
                                    static_cast<std::uint8_t>(type), 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                    static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
        big.insert(big.end(), e, e + 20);
    };
    // The header before this line holds the byte order, 43, an offset size of 8, a reserved zero
    // and the first directory at offset 16. This line adds the directory's entry count, 6, in
    // eight bytes.
    big.insert(big.end(), {6, 0, 0, 0, 0, 0, 0, 0});
    // Type 16 is the 8-byte LONG8. The strip lies after the 16-byte header, the 8-byte count, six
    // 20-byte entries and the 8-byte next offset, which puts it at 152.
    entry(256, 3, 1), entry(257, 3, 1), entry(258, 3, 8), entry(262, 3, 1), entry(273, 16, 16 + 8 + 6 * 20 + 8),
        entry(279, 16, 1);
    // A next-directory offset of 0 ends the chain; the single pixel byte 77 follows at offset 152.
    big.insert(big.end(), 8, 0);
    big.push_back(77);

    struct Case {
        const char* name;
        Bytes file;
        const char* reason;  // of the own decoder alone
        std::vector<TPaletteEntry> colors;
    };
    const Case kCases[] = {
        {"FillOrder 2", lsb.build(), "FillOrder 2 is not supported",
         {Gray(0), Gray(255), Gray(255), Gray(255), Gray(255), Gray(255), Gray(255), Gray(255), Gray(0)}},
        {"separate planes", planes.build(), "separate colour planes are not supported", {{10, 30, 50}, {20, 40, 60}}},
        {"BigTIFF", big, "BigTIFF files are not supported", {Gray(77)}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // With the fallback off, the own decoder gives its reason; with Load's default, the same
        // file decodes through libtiff.
        EXPECT_EQ(FailureOf(c.file, false), std::string("Reading TIFF file failed - ") + c.reason);
        EXPECT_EQ(Colors(Load(c.file)), c.colors);
    }
}

// A kind libtiff reads but that has no conversion here says what it is;
// what libtiff cannot read fails with libtiff's reason.
TEST(TiffLibrary, Refused)
{
    // libtiff reads signed 16-bit samples, but no conversion here handles them, so the failure
    // names the format.
    const Bytes signedGray = Written({.width = 2, .bits = 16, .format = SAMPLEFORMAT_INT}, Native<std::int16_t>({-5, 5}));
    EXPECT_EQ(FailureOf(signedGray), "Reading TIFF file failed - SampleFormat 2 with 16 bits per sample is not supported");
    // Photometric 4 is a 1-bit mask that libtiff reads but nothing here converts.
    const Bytes mask = Written({.width = 8, .bits = 1, .photometric = PHOTOMETRIC_MASK}, {0x0F});
    EXPECT_EQ(FailureOf(mask), "Reading TIFF file failed - photometric interpretation 4 is not supported for 1 bits per pixel");

    TiffBuilder jpeg2000;
    const std::uint32_t at = jpeg2000.data(Bytes(16, 0));
    // A 4 x 4 image declaring compression 34712 over 16 zero bytes.
    jpeg2000.longTag(256, 4).longTag(257, 4).shortTag(258, 8).shortTag(259, 34712).shortTag(262, 1);
    jpeg2000.longTag(273, at).longTag(279, 16);
    const std::string why = FailureOf(jpeg2000.build());
    // Only the prefix is fixed, because the rest is libtiff's own wording; rfind from position 0
    // checks that the text starts with it.
    EXPECT_EQ(why.rfind("Reading TIFF file failed - libtiff reports: ", 0), 0u) << why;
    // Without libtiff, the own decoder names the compression number instead.
    EXPECT_EQ(FailureOf(jpeg2000.build(), false), "Reading TIFF file failed - compression 34712 is not supported");
}

// libtiff's errors and warnings stay off the terminal.
TEST(TiffLibrary, SaysNothingOnTheTerminal)
{
    TiffBuilder odd;  // an unknown tag and no StripByteCounts: warnings
    const std::uint32_t at = odd.data({1, 2, 3, 4});
    // Compression 8 is Deflate; the missing StripByteCounts and the unknown tag 40000 are what
    // provoke the warnings.
    odd.longTag(256, 2).longTag(257, 2).shortTag(258, 8).shortTag(259, 8).shortTag(262, 1).longTag(273, at);
    odd.shortTag(40000, 1);
    // 64 rows of 8 bytes make the 512 bytes a 64 x 64 image at 1 bit needs.
    Bytes scrambled = Written({.width = 64, .height = 64, .bits = 1, .compression = COMPRESSION_CCITTFAX4}, Bytes(512, 0x5A));
    // Overwrites the bytes from offset 40 up to half the file with a varying pattern, so that
    // reading the file runs into errors.
    for (std::size_t i = 40; i < scrambled.size() / 2; ++i) scrambled[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // Capture starts before either load, so anything libtiff prints to stderr is caught.
    testing::internal::CaptureStderr();
    FailureOf(odd.build());
    const std::string damaged = FailureOf(scrambled);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The damaged file must still fail; only the printing is kept quiet.
    EXPECT_NE(damaged, "loaded");
}
