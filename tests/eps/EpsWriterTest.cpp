/*
 * Writes small bitmaps through TEpsGraphic::WriteToFile into a temporary folder and checks the
 * document that comes back, both as CRLF-separated text and as the sample bytes Samples recovers
 * from it. The tests cover the header comments, how the prolog follows the mode flags, gray,
 * colour and inverted sample values, row order, 1-bit polarity and padding, how the ASCII85 data
 * is broken into lines, rotation, escaping in the title, and the bitmaps and file system failures
 * for which nothing is left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "common/EpsParse.h"
#include "common/TempDir.h"
#include "common/ThrowCause.h"
#include "eps/Eps.h"
#include "support/Error.h"

using namespace lorvane;
using namespace lorvane::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Pixels are given row by row, one byte each.
TBitmap Gray8(int w, int h, const Bytes& pixels)
{
    TBitmap b(w, h, pf8bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = pixels[static_cast<std::size_t>(y * w + x)];
    return b;  // default palette: gray ramp
}

// Stores each pixel's bytes as B, G, R in the scan line, so that R, G, B read back as given.
TBitmap Rgb24(int w, int h, const std::vector<TPaletteEntry>& px)
{
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto c = px[static_cast<std::size_t>(y * w + x)];
            std::uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = c.B, p[1] = c.G, p[2] = c.R;
        }
    return b;
}

// The written document and the sample bytes Samples recovers from it.
struct Written {
    std::string doc;
    Bytes samples;
};

// Takes the bitmap by value because WriteToFile may turn it; the folder and file are deleted on
// return, and a failure is recorded without stopping the caller.
Written Write(TBitmap bmp, int mode, TRotate rot = trNone)
{
    TempDir dir;
    TEpsGraphic eps(mode, rot);
    std::string path = dir.file("out.eps");
    EXPECT_TRUE(eps.WriteToFile(path, bmp));
    Written w{ReadFileText(path), {}};
    auto s = Samples(w.doc);
    EXPECT_TRUE(s.has_value());
    // Samples stay empty when the document cannot be parsed.
    if (s) w.samples = *s;
    return w;
}

}  // namespace

TEST(EpsWriter, OneWhitePixelDocument)
{
    TempDir dir;
    TBitmap bmp = Rgb24(1, 1, {{255, 255, 255}});
    TEpsGraphic eps(0, trNone);
    const std::string path = dir.file("one.eps");
    ASSERT_TRUE(eps.WriteToFile(path, bmp));
    const std::string doc = ReadFileText(path);
    ASSERT_GE(doc.size(), 2u);
    // Every line, the last included, ends with CRLF.
    EXPECT_EQ(doc.substr(doc.size() - 2), "\r\n");
    auto lines = SplitCrLf(doc);
    // A single white pixel gives gray sample 255, which ASCII85 writes as "rr" before the end
    // marker "~>".
    ASSERT_EQ(lines.size(), 20u);
    const std::vector<std::string> expected = {
        "%!PS-Adobe-3.0 EPSF-3.0",
        "%%BoundingBox: 0 0 2 2",
        "%%Title: one.eps",
        "", "", "",
        "%%DocumentData: Clean7Bit",
        "%%LanguageLevel: 2",
        "%%EndComments",
        "%%BeginProlog",
        "200 dict begin\rcurrentdict /pgsave save put",
        "/imgstream currentfile /ASCII85Decode filter def",
        "/IWidth 1 def /IHeight 1 def /IBits 8 def",
        "/IScale {1 1 scale} def",
        "/ImgMatrix{[IWidth 0 0 IHeight 0 0]}bind def",
        "/BeginImg{IScale IWidth IHeight IBits ImgMatrix imgstream image} bind def",
        "%%EndProlog",
        "BeginImg",
        "rr~>",
        "showpage currentdict /pgsave get restore end",
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].empty()) continue;
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    }
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(%%CreationDate: \d{4}-\d\d-\d\d \d\d:\d\d)")))
        << lines[3];
    EXPECT_EQ(lines[4], "%%Creator: Lorvane EPS writer");
    EXPECT_EQ(lines[5].rfind("%%Copyright: ", 0), 0u);
    // With no name set, writing records the output path in FImgName.
    EXPECT_EQ(eps.FImgName, path);
}

TEST(EpsWriter, PrologFollowsOptions)
{
    // emCompress adds an LZWDecode filter after ASCII85Decode, emColor draws with colorimage and
    // three components, and IScale is the picture's size in points.
    auto doc = Write(Rgb24(2, 1, {{1, 2, 3}, {4, 5, 6}}), emColor | emCompress).doc;
    EXPECT_NE(doc.find("\r\n/imgstream currentfile /ASCII85Decode filter /LZWDecode filter def\r\n"),
              std::string::npos);
    EXPECT_NE(doc.find("\r\n/BeginImg{IScale IWidth IHeight IBits ImgMatrix imgstream false 3 "
                       "colorimage} bind def\r\n"),
              std::string::npos);
    EXPECT_NE(doc.find("\r\n/IScale {2 1 scale} def\r\n"), std::string::npos);
}

// Gray is the truncated channel mean and inverted gray is 255 minus it; colour output ignores
// emInvert.
TEST(EpsWriter, SampleValues)
{
    std::vector<TPaletteEntry> pal = {{255, 0, 1}, {10, 20, 30}};
    TBitmap indexed = Gray8(3, 1, {0, 1, 200});
    indexed.Palette() = pal;  // index 200 lies beyond the palette
    struct Case {
        const char* name;
        TBitmap bmp;
        int mode;
        Bytes samples;
    };
    // Index 200 has no palette entry and is written as black: 0 in gray, 255 inverted, and 0, 0, 0
    // in colour.
    const Case kCases[] = {
        {"24-bit gray", Rgb24(1, 1, {{255, 0, 1}}), 0, {85}},
        {"24-bit gray inverted", Rgb24(1, 1, {{255, 0, 1}}), emInvert, {170}},
        {"24-bit colour", Rgb24(1, 1, {{255, 0, 1}}), emColor, {255, 0, 1}},
        {"24-bit colour, invert ignored", Rgb24(1, 1, {{255, 0, 1}}), emColor | emInvert, {255, 0, 1}},
        {"8-bit gray", indexed, 0, {85, 20, 0}},
        {"8-bit gray inverted", indexed, emInvert, {170, 235, 255}},
        {"8-bit colour", indexed, emColor, {255, 0, 1, 10, 20, 30, 0, 0, 0}},
        {"compressed", indexed, emColor | emCompress, {255, 0, 1, 10, 20, 30, 0, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Write(c.bmp, c.mode).samples, c.samples);
    }
}

// With the default gray ramp the samples equal the pixel values; without emSwap the bottom row 5,
// 6 comes first.
TEST(EpsWriter, RowsBottomFirstUnlessSwapped)
{
    TBitmap bmp = Gray8(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Write(bmp, 0).samples, (Bytes{5, 6, 3, 4, 1, 2}));
    EXPECT_EQ(Write(bmp, emSwap).samples, (Bytes{1, 2, 3, 4, 5, 6}));
}

// The samples are inverted when entry 0 is the brighter one, and inverted again by emInvert;
// equally bright entries leave the bits as they are.
TEST(EpsWriter, OneBitRules)
{
    const TPaletteEntry black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0}, gray{0, 0, 255};
    struct Case {
        const char* name;
        int width;
        TPaletteEntry e0, e1;
        int mode;
        Bytes samples;  // one row of 0b1010'1100 0b11xx'xxxx
    };
    const Case kCases[] = {
        {"usual palette", 8, black, white, 0, {0xAC}},
        {"usual palette inverted", 8, black, white, emInvert, {0x53}},
        {"entry 0 brighter", 8, white, black, 0, {0x53}},
        {"entry 0 brighter, inverted", 8, white, black, emInvert, {0xAC}},
        {"equally bright", 8, red, gray, 0, {0xAC}},
        {"10 wide: padding is 0", 10, black, white, 0, {0xAC, 0xC0}},
        {"10 wide complemented: padding is 1", 10, white, black, 0, {0x53, 0x3F}},
        {"colour is forced off", 8, black, white, emColor, {0xAC}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TBitmap bmp(c.width, 1, pf1bit);
        bmp.ScanLine(0)[0] = 0xAC;
        if (c.width > 8) bmp.ScanLine(0)[1] = 0xFF;  // bits beyond the width are not pixels
        bmp.Palette() = {c.e0, c.e1};
        auto w = Write(bmp, c.mode);
        EXPECT_EQ(w.samples, c.samples);
        // Even with emColor, a 1-bit picture is drawn with image at one bit per sample.
        EXPECT_NE(w.doc.find("/IBits 1 def"), std::string::npos);
        EXPECT_NE(w.doc.find("imgstream image} bind def"), std::string::npos);
    }
}

// 64 bytes make 16 ASCII85 groups of 5 characters, filling an 80-character line exactly, so "~>"
// goes on a line of its own; 60 bytes give 75 characters with "~>" on the same line; 324 zero
// bytes give 81 "z" characters, each counting as one toward the 80; a 65th byte adds a
// two-character tail.
TEST(EpsWriter, DataLineBreaking)
{
    struct Case {
        const char* name;
        Bytes samples;
        std::vector<std::string> dataLines;  // from BeginImg to showpage
    };
    const Case kCases[] = {
        {"64 bytes: 80 characters, then ~> alone", Bytes(64, 1),
         {std::string(80, ' '), "~>"}},
        {"60 bytes: 75 characters and ~>", Bytes(60, 1), {std::string(75, ' ') + "~>"}},
        {"z counts one", Bytes(4 * 81, 0), {std::string(80, 'z'), "z~>"}},
        {"65 bytes: two-character tail", Bytes(65, 1), {std::string(80, ' '), "!!~>"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A single row of the gray ramp, so the samples are the bytes themselves.
        auto w = Write(Gray8(static_cast<int>(c.samples.size()), 1, c.samples), 0);
        auto lines = SplitCrLf(w.doc);
        auto at = std::find(lines.begin(), lines.end(), "BeginImg");
        ASSERT_NE(at, lines.end());
        // The data lines lie between BeginImg and the last line, showpage.
        std::vector<std::string> data(at + 1, lines.end() - 1);
        ASSERT_EQ(data.size(), c.dataLines.size());
        for (std::size_t i = 0; i < data.size(); ++i) {
            // Only lengths and where "~>" falls are compared; the spaces in the table mark
            // lengths, not content.
            EXPECT_EQ(data[i].size(), c.dataLines[i].size()) << data[i];
            EXPECT_EQ(data[i].substr(data[i].size() - 2) == "~>", c.dataLines[i].ends_with("~>"));
        }
        EXPECT_EQ(w.samples, c.samples);
    }
}

// Turns a 3x2 picture directly with RotateBitmap; trLeft gives the rows da, eb and fc, so output
// (0, 0) is the former bottom-left pixel.
TEST(EpsWriter, Rotations)
{
    // Rows a b c (top) and d e f.
    const Bytes px = {'a', 'b', 'c', 'd', 'e', 'f'};
    struct Case {
        TRotate rot;
        int w, h;
        std::string rows;
    };
    const Case kCases[] = {
        {trNone, 3, 2, "abcdef"},
        {trLeft, 2, 3, "daebfc"},
        {trTurn, 3, 2, "fedcba"},
        {trRight, 2, 3, "cfbead"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rot);
        // One writer turns all three pixel formats of a case.
        TEpsGraphic eps(0, c.rot);
        for (TPixelFormat pf : {pf8bit, pf24bit, pf1bit}) {
            SCOPED_TRACE(pf);
            TBitmap bmp(3, 2, pf);
            for (int i = 0; i < 6; ++i) {
                std::uint8_t* row = bmp.ScanLine(i / 3);
                if (pf == pf1bit) {
                    // A 1-bit pixel is set when its letter code is odd: a, c and e are set; b, d
                    // and f are clear.
                    if (px[static_cast<std::size_t>(i)] % 2) row[0] |= static_cast<std::uint8_t>(0x80 >> (i % 3));
                } else {
                    std::size_t n = pf == pf24bit ? 3 : 1;
                    // 24-bit pixels repeat the letter in all three bytes.
                    for (std::size_t k = 0; k < n; ++k) row[(i % 3) * n + k] = px[static_cast<std::size_t>(i)];
                }
            }
            eps.RotateBitmap(bmp);
            ASSERT_EQ(bmp.Width(), c.w);
            ASSERT_EQ(bmp.Height(), c.h);
            ASSERT_EQ(bmp.PixelFormat(), pf);
            for (int i = 0; i < 6; ++i) {
                // Walks the turned picture row by row, matching the order of the rows string.
                int x = i % c.w, y = i / c.w;
                std::uint8_t want = static_cast<std::uint8_t>(c.rows[static_cast<std::size_t>(i)]);
                if (pf == pf1bit) {
                    EXPECT_EQ((bmp.ScanLine(y)[0] >> (7 - x)) & 1, want % 2);
                } else {
                    EXPECT_EQ(bmp.ScanLine(y)[x * (pf == pf24bit ? 3 : 1)], want);
                }
            }
        }
    }
}

TEST(EpsWriter, WriteToFileHandsBackTheTurnedBitmap)
{
    TempDir dir;
    TBitmap bmp = Gray8(3, 2, {1, 2, 3, 4, 5, 6});
    TEpsGraphic eps(0, trLeft);
    ASSERT_TRUE(eps.WriteToFile(dir.file("t.eps"), bmp));
    // The caller's bitmap comes back turned, and the bounding box is one point larger on each side
    // than the turned 2x3 picture.
    EXPECT_EQ(bmp.Width(), 2);
    EXPECT_EQ(bmp.Height(), 3);
    EXPECT_NE(ReadFileText(dir.file("t.eps")).find("%%BoundingBox: 0 0 3 4\r\n"), std::string::npos);
}

// An empty FImgName gives the output file's name, and a path keeps only its file name; each
// control character and each two-byte UTF-8 sequence becomes a single "?", so the title stays one
// comment line.
TEST(EpsWriter, TitleLine)
{
    struct Case {
        const char* name;
        std::string imgName;
        std::string title;
    };
    const Case kCases[] = {
        {"empty: the output's own name", "", "%%Title: out.eps"},
        {"source path: its file name", "/photos/2026/beach.jpg", "%%Title: beach.jpg"},
        {"control characters cannot end the comment", "/x/a\nshowpage\r.png", "%%Title: a?showpage?.png"},
        {"one ? per UTF-8 character", "/x/B\xC3\xA4ume.tif", "%%Title: B?ume.tif"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TBitmap bmp = Gray8(1, 1, {0});
        TEpsGraphic eps(0, trNone);
        eps.FImgName = c.imgName;
        ASSERT_TRUE(eps.WriteToFile(dir.file("out.eps"), bmp));
        EXPECT_EQ(SplitCrLf(ReadFileText(dir.file("out.eps")))[2], c.title);
    }
}

// Unsupported pixel formats and bitmaps without pixels make WriteToFile return false without
// throwing; no file is created and an existing one keeps its contents.
TEST(EpsWriter, RefusedBitmapWritesNothing)
{
    struct Case {
        const char* name;
        TBitmap bmp;
    };
    const Case kCases[] = {
        {"32-bit", TBitmap(2, 2, pf32bit)},
        {"4-bit", TBitmap(2, 2, pf4bit)},
        {"15-bit", TBitmap(2, 2, pf15bit)},
        {"empty", TBitmap(0, 5, pf24bit)},
        {"never set", TBitmap()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TBitmap bmp = c.bmp;
        // Refusal happens even with compression and a turn requested.
        TEpsGraphic eps(emCompress, trLeft);
        EXPECT_FALSE(eps.WriteToFile(dir.file("new.eps"), bmp));
        // Written only after the first attempt, so old.eps must be the one entry in the folder.
        WriteFileBytes(dir.file("old.eps"), "keep me");
        EXPECT_FALSE(eps.WriteToFile(dir.file("old.eps"), bmp));
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"old.eps"}));
        EXPECT_EQ(ReadFileText(dir.file("old.eps")), "keep me");
    }
}

TEST(EpsWriter, FileSystemFailuresRaiseAndLeaveNothing)
{
    TempDir dir;
    TBitmap bmp = Gray8(1, 1, {7});
    TEpsGraphic eps(0, trNone);
    const std::string missing = dir.file("no/such/folder/x.eps");
    // A missing folder raises FileCreate, with the system's reason appended to the path.
    EXPECT_THROW_TEXT(eps.WriteToFile(missing, bmp), ErrorCause::FileCreate,
                      "Cannot create file \"" + missing + "\". No such file or directory");
    // A folder in the way: the rename fails, the temporary file goes.
    std::filesystem::create_directory(dir.file("taken.eps"));
    std::filesystem::create_directory(dir.file("taken.eps/inner"));
    EXPECT_THROW(eps.WriteToFile(dir.file("taken.eps"), bmp), EngineError);
    // Only the folder is left: the temporary file has been removed.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"taken.eps"}));
}

TEST(EpsWriter, ReplacesAnExistingFileWhole)
{
    TempDir dir;
    const std::string path = dir.file("x.eps");
    // The old file is far longer than the new document, so any leftover 'q' would show that it was
    // overwritten in place rather than replaced.
    WriteFileBytes(path, std::string(100000, 'q'));
    TBitmap bmp = Gray8(1, 1, {255});
    TEpsGraphic eps(0, trNone);
    ASSERT_TRUE(eps.WriteToFile(path, bmp));
    auto doc = ReadFileText(path);
    EXPECT_EQ(doc.find('q'), std::string::npos);
    // No temporary file remains beside the result.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"x.eps"}));
}
