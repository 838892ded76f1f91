// The small EPS roads: a JPEG's own data through DCTDecode, and Flate with PNG
// predictors. Ghostscript is the judge: kept JPEG data must render as
// libjpeg decodes the file, Flate exactly as the LZW road.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include <jpeglib.h>

#include "app/Batch.h"
#include "common/Ghostscript.h"
#include "common/TempDir.h"
#include "eps/Eps.h"
#include "readers/JpegData.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

// How a test JPEG is made. The default is a baseline, Huffman-coded colour picture.
struct JpegRecipe {
    int components = 3;  // 1 gray, 3 YCbCr, 4 CMYK (libjpeg adds Adobe's marker)
    bool progressive = false;
    bool arithmetic = false;
};

// A picture with edges and gradients, compressed by libjpeg.
std::string MakeJpeg(int width, int height, const JpegRecipe& recipe)
{
    // The compressor writes into a buffer that libjpeg allocates. mem and size are filled in by
    // jpeg_finish_compress.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = recipe.components;
    // One component is compressed as gray, three as RGB, and any other count as CMYK.
    c.in_color_space = recipe.components == 1 ? JCS_GRAYSCALE : recipe.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    // Quality 85, kept within baseline quantisation limits.
    jpeg_set_quality(&c, 85, TRUE);
    if (recipe.progressive) jpeg_simple_progression(&c);
    // Set after jpeg_set_defaults, which would otherwise reset it.
    c.arith_code = recipe.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width * recipe.components));
    // The fixed seed makes each recipe produce the same bytes on every run.
    std::mt19937 random(7);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < recipe.components; ++k)
                row[static_cast<std::size_t>(x * recipe.components + k)] =
                    static_cast<JSAMPLE>((x * (k + 1) * 5 + y * 3 + (x / 9 + y / 7) % 2 * 90 + random() % 8) & 0xFF);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The buffer came from libjpeg's allocation, so it is copied and then released with free.
    std::string bytes(reinterpret_cast<char*>(mem), size);
    std::free(mem);
    return bytes;
}

// The samples libjpeg decodes, CMYK as it is stored.
std::vector<std::uint8_t> DecodeRaw(const std::string& jpeg, int* components)
{
    // Decodes every scanline into one buffer of width × height × components, and reports the
    // component count through the pointer.
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    *components = d.output_components;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(d.output_width) * d.output_height * d.output_components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.data() + static_cast<std::size_t>(d.output_scanline) * d.output_width * d.output_components;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// Ghostscript's CMYK device passes DeviceCMYK samples through unchanged.
std::optional<Raster> RenderCmyk(const std::string& eps)
{
    // Renders the EPS at 72 dpi, cropped to its box, into a PAM file next to it. A failing
    // Ghostscript, or a missing header end, gives no raster.
    const std::string out = eps + ".pam";
    const std::string cmd = std::string(LORVANE_GS) + " -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=pamcmyk32 -sOutputFile='" +
                            out + "' '" + eps + "' 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    const auto d = ReadFileBytes(out);
    const std::string text(d.begin(), d.end());
    const auto end = text.find("ENDHDR\n");
    if (end == std::string::npos) return std::nullopt;
    Raster r;
    r.channels = 4;
    // Width and height come from the PAM header text.
    std::sscanf(text.c_str(), "P7\nWIDTH %d\nHEIGHT %d", &r.width, &r.height);
    // The pixels start after the 7 characters of "ENDHDR\n".
    r.pixels.assign(d.begin() + static_cast<std::ptrdiff_t>(end + 7), d.end());
    return r;
}

// Where the picture's pixel (x, y) lands after a turn of the writer.
std::pair<int, int> Turned(int x, int y, int w, int h, TRotate rot)
{
    // Example for a 61 × 37 picture turned left: (0, 0) lands at (36, 0).
    switch (rot) {
    case trLeft: return {h - 1 - y, x};
    case trTurn: return {w - 1 - x, h - 1 - y};
    case trRight: return {y, w - 1 - x};
    default: return {x, y};
    }
}

// The whole output file as text, for searching it.
std::string Document(const std::string& path) { return ReadFileText(path); }

}  // namespace

TEST(KeepJpeg, RendersAsLibjpegDecodes)
{
    struct Case {
        const char* name;
        JpegRecipe recipe;
        bool color, invert;
        TRotate rotate;
        int level;
    };
    const Case kCases[] = {
        {"colour", {3}, true, false, trNone, 2},
        {"colour 90", {3}, true, false, trLeft, 2},
        {"colour 180", {3}, true, false, trTurn, 2},
        {"colour 270", {3}, true, false, trRight, 2},
        {"gray", {1}, false, false, trNone, 2},
        {"gray inverted 90", {1}, false, true, trLeft, 2},
        {"gray with --color", {1}, true, true, trRight, 2},
        {"progressive, level 3", {3, true}, true, false, trTurn, 3},
        {"CMYK", {4}, true, false, trNone, 2},
        {"CMYK 270", {4}, true, false, trRight, 2},
    };
    TempDir dir;
    const int w = 61, h = 37;  // odd sizes: partial MCUs at both edges
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = MakeJpeg(w, h, c.recipe);
        const std::string src = dir.file("in.jpg");
        WriteFileBytes(src, jpeg);
        TConvertOptions o;
        // KeepJpeg asks the writer to embed the JPEG's own data rather than decoded pixels.
        o.Color = c.color, o.Invert = c.invert, o.Rotate = c.rotate, o.KeepJpeg = true, o.LanguageLevel = c.level;
        const TConvertResult r = ConvertFile(src, dir.path().string(), o);
        ASSERT_TRUE(r.ok) << r.Reason();
        const std::string doc = Document(r.output);
        ASSERT_NE(doc.find("/DCTDecode filter"), std::string::npos);
        // Progressive data needs language level 3; baseline data stays at level 2.
        EXPECT_NE(doc.find(c.recipe.progressive ? "%%LanguageLevel: 3" : "%%LanguageLevel: 2"), std::string::npos);
        const bool quarter = c.rotate == trLeft || c.rotate == trRight;
        const int W = quarter ? h : w, H = quarter ? w : h;
        // The box is one unit larger than the picture on each side, and quarter turns swap width
        // and height.
        EXPECT_NE(doc.find("%%BoundingBox: 0 0 " + std::to_string(W + 1) + " " + std::to_string(H + 1)), std::string::npos);

        int components = 0;
        const auto want = DecodeRaw(jpeg, &components);
        // CMYK is checked in CMYK space; all other cases use the default rendering.
        const auto got = components == 4 ? RenderCmyk(r.output) : RenderEps(r.output);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->width, W + 1);
        ASSERT_EQ(got->height, H + 1);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto [tx, ty] = Turned(x, y, w, h, c.rotate);
                const std::uint8_t* p = got->at(tx, ty + 1);  // below the box's top row
                const std::uint8_t* s = want.data() + (static_cast<std::size_t>(y) * w + x) * components;
                for (int k = 0; k < got->channels; ++k) {
                    // A gray picture's single sample is compared with every rendered channel;
                    // colour compares channel by channel.
                    int expected = s[components == 1 ? 0 : k];
                    // Inversion is expected only for gray output. The "gray with --color" case
                    // renders uninverted.
                    if (components == 1 && c.invert && !c.color) expected = 255 - expected;
                    if (components == 4) expected = 255 - expected;  // Adobe stores CMYK inverted
                    worst = std::max(worst, std::abs(p[k] - expected));
                }
            }
        // Allows one level of difference for decoder rounding.
        EXPECT_LE(worst, 1) << "beyond decoder rounding";
    }
}

TEST(KeepJpeg, WhatCannotBeKeptTakesTheDecodingRoad)
{
    struct Case {
        const char* name;
        JpegRecipe recipe;
        bool color;
        int cut;  // bytes cut from the end
        bool converts;
    };
    // Data that cannot be kept as-is goes through decoding; only the cut-off file fails
    // altogether.
    const Case kCases[] = {
        {"colour to gray", {3}, false, 0, true},
        {"CMYK to gray", {4}, false, 0, true},
        {"progressive at level 2", {3, true}, true, 0, true},
        {"arithmetic coding", {3, false, true}, true, 0, true},
        {"cut short", {3}, true, 200, false},
    };
    TempDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string jpeg = MakeJpeg(40, 30, c.recipe);
        jpeg.resize(jpeg.size() - static_cast<std::size_t>(c.cut));
        // A cut stream must be rejected by ReadJpegData. For whole files the expression is false
        // either way.
        EXPECT_FALSE(ReadJpegData({reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()}) && c.cut > 0);
        const std::string src = dir.file("in.jpg");
        WriteFileBytes(src, jpeg);
        TConvertOptions o;
        o.Color = c.color, o.KeepJpeg = true;
        const TConvertResult r = ConvertFile(src, dir.path().string(), o);
        EXPECT_EQ(r.ok, c.converts) << r.Reason();
        if (r.ok) {
            const std::string doc = Document(r.output);
            // The decoding road writes LZW and no DCT data.
            EXPECT_EQ(doc.find("DCTDecode"), std::string::npos);
            EXPECT_NE(doc.find("/LZWDecode"), std::string::npos);
        }
    }
}

TEST(KeepJpeg, MetadataIsDroppedAndTheStreamEndsAtItsEnd)
{
    std::string jpeg = MakeJpeg(16, 16, {3});
    // An Exif-like segment after SOI, and bytes after the end of the image.
    const std::string app1 = std::string("\xFF\xE1\x00\x0A" "Exif\0\0\0\0", 12);
    // Inserted right after the 2-byte start marker.
    jpeg.insert(2, app1);
    jpeg += "trailing garbage";
    const auto data = ReadJpegData({reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()});
    ASSERT_TRUE(data);
    // The kept bytes drop the inserted segment and the 16 characters of "trailing garbage".
    EXPECT_EQ(data->bytes.size(), jpeg.size() - app1.size() - 16);
    EXPECT_EQ(data->bytes[data->bytes.size() - 1], 0xD9);
    EXPECT_EQ(data->width, 16);
    EXPECT_EQ(data->colorTransform, 1);
}

TEST(Flate, RendersExactlyAsTheLzwRoad)
{
    TempDir dir;
    std::mt19937 random(3);
    // In every 97 bytes, the first 50 follow a pattern and the rest are random, mixing runs that
    // compress well with runs that do not.
    auto fill = [&](TBitmap& b) {
        std::size_t i = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (std::size_t x = 0; x < b.RowBytes(); ++x, ++i)
                b.ScanLine(y)[x] = static_cast<std::uint8_t>(i % 97 < 50 ? i * 7 : random());
    };
    struct Case {
        const char* name;
        TPixelFormat pf;
        bool color;
    };
    for (const Case& c : {Case{"1-bit", pf1bit, false}, Case{"8-bit gray", pf8bit, false}, Case{"8-bit colour", pf8bit, true},
                          Case{"24-bit colour", pf24bit, true}, Case{"24-bit gray", pf24bit, false}}) {
        for (TRotate rot : {trNone, trLeft, trTurn, trRight}) {
            SCOPED_TRACE(std::string(c.name) + " rotation " + std::to_string(rot));
            TBitmap bmp(53, 29, c.pf);
            fill(bmp);
            if (c.pf != pf24bit) {
                // Indexed formats get a palette: 2 entries for 1-bit and 256 for 8-bit.
                bmp.Palette().resize(c.pf == pf1bit ? 2 : 256);
                for (std::size_t i = 0; i < bmp.Palette().size(); ++i)
                    bmp.Palette()[i] = {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i)};
            }
            // Compression is always on; colour only when the case asks for it.
            const int mode = (c.color ? emColor : 0) | emCompress;
            TEpsGraphic lzw(mode, rot), flate(mode, rot);
            flate.FFlate = true;
            // Each writer gets its own copy of the same bitmap.
            TBitmap a = bmp, b = bmp;
            ASSERT_TRUE(lzw.WriteToFile(dir.file("lzw.eps"), a));
            ASSERT_TRUE(flate.WriteToFile(dir.file("flate.eps"), b));
            const std::string doc = Document(dir.file("flate.eps"));
            EXPECT_NE(doc.find("/FlateDecode filter"), std::string::npos);
            EXPECT_NE(doc.find("%%LanguageLevel: 3"), std::string::npos);
            // The predictor line appears for every format except 1-bit.
            EXPECT_EQ(doc.find("/Predictor") == std::string::npos, c.pf == pf1bit);
            const auto want = RenderEps(dir.file("lzw.eps")), got = RenderEps(dir.file("flate.eps"));
            ASSERT_TRUE(want && got);
            // Both roads must render byte for byte the same.
            EXPECT_TRUE(want->pixels == got->pixels);
        }
    }
}
