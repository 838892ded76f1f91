// The TIFF writer: the layout it promises, and libtiff reading what it
// writes back to the same pixels.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <random>

#include "common/Bytes.h"
#include "common/Pixels.h"
#include "common/Pnm.h"
#include "common/TempDir.h"
#include "common/ThrowCause.h"
#include "support/Error.h"
#include "support/OutputFile.h"
#include "support/Stream.h"
#include "tiff/IFD_Module.h"
#include "tiff/LZW_Module.h"
#include "tiff/TiffImage.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// The pixels as libtiff's RGBA interface reads them.
Picture Libtiff(const std::string& file)
{
    // A file libtiff cannot open yields a default-constructed Picture instead of an error.
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (!tif) return {};
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // One 32-bit word per pixel; widening to size_t first keeps w * h from being computed in 32
    // bits.
    std::vector<std::uint32_t> raster(std::size_t{w} * h);
    // Top-left orientation puts raster index y * w + x at pixel (x, y) counted from the top. The
    // final 0 tells libtiff not to stop at the first error, so only a return other than 1 counts
    // as failure.
    const bool ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
    // The handle is closed before the result is checked, so both the failing and the succeeding
    // path release it.
    TIFFClose(tif);
    if (!ok) return {};
    Picture p(static_cast<int>(w), static_cast<int>(h), std::vector<TPaletteEntry>(raster.size()));
    // Only R, G and B are kept; the alpha byte of each raster word is dropped.
    for (std::size_t i = 0; i < raster.size(); ++i)
        p.pixels[i] = {static_cast<std::uint8_t>(TIFFGetR(raster[i])), static_cast<std::uint8_t>(TIFFGetG(raster[i])),
                       static_cast<std::uint8_t>(TIFFGetB(raster[i]))};
    return p;
}

}  // namespace

TEST(TiffWriter, StripLayouts)
{
    struct Case {
        int w, h;
        std::uint32_t strips, rowsPerStrip;
        std::vector<std::uint32_t> offsets, counts;
    };
    // A 100x100 24-bit bitmap is 30000 bytes in one strip at offset 182. At width 200 a row is 600
    // bytes, so 54 rows give 32400 and the other 46 give 27600; the second strip starts at 198 +
    // 32400 = 32598.
    for (const Case& c : {Case{100, 100, 1, 100, {182}, {30000}}, Case{200, 100, 2, 54, {198, 32598}, {32400, 27600}}}) {
        SCOPED_TRACE(c.w);
        // false turns compression off, so each byte count is simply rows × 3 × width.
        TIFD d = TIFD::WriteCreate(TBitmap(c.w, c.h, pf24bit), false);
        EXPECT_EQ(d.StripeCount, c.strips);
        EXPECT_EQ(d.RowsPerStrip, c.rowsPerStrip);
        EXPECT_EQ(d.OffSets, c.offsets);
        EXPECT_EQ(d.ByteCounts, c.counts);
    }
    // With two strips, PTags[7] and PTags[11] hold 182 and 190, eight bytes apart. These 16 bytes
    // from 182 to 198 are why pixel data starts later than the one-strip offset of 182.
    TIFD two = TIFD::WriteCreate(TBitmap(200, 100, pf24bit), false);
    EXPECT_EQ(two.PTags[7].DataOrPointer, 182u);
    EXPECT_EQ(two.PTags[11].DataOrPointer, 190u);
}

TEST(TiffWriter, Lzw)
{
    TLZW lzw;
    // MaxEncodedSize bounds the output buffer; EncodeLZW returns the bytes it used and resize
    // trims to that.
    Bytes out(TLZW::MaxEncodedSize(1));
    const Bytes one = {65};
    out.resize(lzw.EncodeLZW(one, out));
    EXPECT_EQ(out, (Bytes{0x80, 0x10, 0x60, 0x20}));

    std::mt19937 rng(9);
    Bytes src(100000);
    // Only values 60 to 64 occur, so strings repeat often across the 100000 bytes.
    for (auto& v : src) v = static_cast<std::uint8_t>(rng() % 5 + 60);
    Bytes packed(TLZW::MaxEncodedSize(src.size())), back(src.size());
    packed.resize(lzw.EncodeLZW(src, packed));
    // A plain encode must decode without reported damage and restore every byte.
    auto r = lzw.DecodeLZW(packed, back);
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(back, src);

    Bytes smooth(TLZW::MaxEncodedSize(src.size()));
    // SmoothEncodeLZW with 2 loses the two low bits. Every 997th byte is compared with its source
    // value with those bits cleared, so 63 must read back as 60; the decoder's result is not
    // checked here.
    smooth.resize(lzw.SmoothEncodeLZW(src, smooth, 2));
    lzw.DecodeLZW(smooth, back);
    for (std::size_t i = 0; i < src.size(); i += 997) EXPECT_EQ(back[i], src[i] & 0xFC);
}

// Every form libtiff reads to the same pixels, and so does our reader.
TEST(TiffWriter, LibtiffReadsWhatWeWrite)
{
    TempDir dir;
    TBitmap bw = Noise(70, 9, pf1bit, 6);
    // Index 0 is white and index 1 is black.
    bw.Palette() = {{255, 255, 255}, {0, 0, 0}};
    TBitmap gray4 = Noise(33, 9, pf4bit, 7);
    gray4.Palette().resize(16);
    // 17 * i spreads the 16 levels evenly from 0 to 15 * 17 = 255.
    for (int i = 0; i < 16; ++i) gray4.Palette()[i] = {static_cast<std::uint8_t>(17 * i), static_cast<std::uint8_t>(17 * i), static_cast<std::uint8_t>(17 * i)};
    TBitmap gray8 = Noise(31, 9, pf8bit, 8);  // default palette: gray ramp
    TBitmap colour8 = Noise(12, 9, pf8bit, 9, {}, 4);
    // Four colours that form no gray ramp, so this case exercises a real colour palette.
    colour8.Palette() = {{255, 0, 0}, {0, 128, 0}, {1, 2, 3}, {9, 9, 200}};
    TBitmap rgbSmall = Noise(100, 100, pf24bit, 10, {}, 3);
    TBitmap rgbStrips = Noise(300, 200, pf24bit, 11, {}, 7);  // 5 strips
    TBitmap rgb32 = Noise(17, 5, pf32bit, 12);
    struct Case {
        const char* name;
        const TBitmap* bmp;
    };
    const Case kCases[] = {{"1 bit", &bw}, {"4-bit gray", &gray4}, {"8-bit gray", &gray8}, {"8-bit colour", &colour8},
                           {"24 bits, one strip", &rgbSmall}, {"24 bits, several strips", &rgbStrips}, {"32 bits", &rgb32}};
    // Each bitmap is written both uncompressed and with LZW to the same file name, which each pass
    // overwrites.
    for (const auto& c : kCases)
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (compress ? ", LZW" : ", uncompressed"));
            TTiffImage img;
            // Only the TBitmap part of the image is assigned from the case bitmap.
            static_cast<TBitmap&>(img) = *c.bmp;
            const std::string file = dir.file("w.tif");
            img.SaveToTifFile(file, compress);
            EXPECT_TRUE(SamePixels(img, *c.bmp));  // the image in memory is unchanged

            // The file must decode to the original pixels through libtiff and also through this
            // library's own reader.
            EXPECT_TRUE(SamePixels(Libtiff(file), *c.bmp));
            TTiffImage back;
            back.LoadFromTifFileEx(file);
            EXPECT_TRUE(SamePixels(back, *c.bmp));
        }
}

TEST(TiffWriter, EvenStripOffsetsAndFailures)
{
    TempDir dir;
    TTiffImage img;
    static_cast<TBitmap&>(img) = Noise(300, 200, pf24bit, 13);
    TMemoryOutStream out;
    // true selects LZW, so strip sizes vary instead of being whole multiples of the row size.
    img.SaveTiffToStream(out, true);
    TMemoryStream in(out.Bytes());
    TIFD d = TIFD::CreateFromStream(in);
    // With a single strip there would be no second offset to show padding.
    ASSERT_GT(d.StripeCount, 1u);
    bool odd = false;
    for (std::uint32_t i = 0; i < d.StripeCount; ++i) {
        // Every strip must start at an even offset. The check below also requires at least one odd
        // byte count, because if all counts were even this check would pass without any padding.
        EXPECT_EQ(d.OffSets[i] % 2, 0u);
        odd = odd || d.ByteCounts[i] % 2;
    }
    EXPECT_TRUE(odd) << "no strip of odd size to show the padding";

    // A default TTiffImage holds no pixels; saving it must throw and must not leave a file behind.
    TTiffImage empty;
    EXPECT_THROW_TEXT(empty.SaveToTifFile(dir.file("e.tif"), true), ErrorCause::TiffSaveFailed,
                      "Saving TIFF image failed - the bitmap is empty");
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.tif")));
    // A path under a missing directory puts the system's error text into the same TiffSaveFailed
    // message.
    EXPECT_THROW_TEXT(img.SaveToTifFile(dir.file("no/such/dir/x.tif"), false), ErrorCause::TiffSaveFailed,
                      "Saving TIFF image failed - No such file or directory");
}
