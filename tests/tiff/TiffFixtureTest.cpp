// Files written by real third-party writers (see data/make-fixtures.sh) read
// back to the pixels their writer was given, or that netpbm decodes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "common/Fixtures.h"
#include "common/Pixels.h"
#include "common/Pnm.h"
#include "common/TempDir.h"
#include "common/ThrowCause.h"
#include "support/Error.h"
#include "support/Stream.h"
#include "tiff/TiffImage.h"
#include "tiff/TiffLibrary.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

// Each fixture is loaded three ways, through the extended file loader, the plain file loader and a
// stream, and each result is compared with the pixels in the .ppm of the same name.
TEST(TiffFixtures, EveryLoaderReadsWhatNetpbmReads)
{
    int checked = 0;
    for (const auto& tif : Files(kData / "tiff", ".tif")) {
        // Files starting with "refused-" are ones the own decoder turns down; RefusedFiles and the
        // breadth test check them.
        if (tif.filename().string().rfind("refused-", 0) == 0) continue;
        SCOPED_TRACE(tif.filename().string());
        const Raster want = Expected(fs::path(tif).replace_extension(".ppm"));
        TTiffImage a, b, c;
        a.LoadFromTifFileEx(tif.string());
        EXPECT_TRUE(SamePixels(a, want));
        b.LoadFromTifFile(tif.string());
        EXPECT_TRUE(SamePixels(b, want));
        TFileStream s(tif.string());
        c.LoadTiffFromStream(s);
        EXPECT_TRUE(SamePixels(c, want));
        ++checked;
    }
    // At least 18 files must be checked, so an empty or misplaced data folder fails instead of
    // passing with no loop run.
    EXPECT_GE(checked, 18);
}

TEST(TiffFixtures, PixelFormats)
{
    struct Case {
        const char* file;
        TPixelFormat pf;
    };
    // Bilevel gives 1 bit and 4-bit grey stays 4 bit even as MinIsWhite, while both palettes and
    // RGBA are expanded to 24 bit.
    for (Case c : {Case{"bw-none.tif", pf1bit}, Case{"gray4-miniswhite.tif", pf4bit}, Case{"gray8-none.tif", pf8bit},
                   Case{"palette8.tif", pf24bit}, Case{"palette4.tif", pf24bit}, Case{"rgba-lzw.tif", pf24bit}}) {
        SCOPED_TRACE(c.file);
        TTiffImage t;
        t.LoadFromTifFileEx((kData / "tiff" / c.file).string());
        EXPECT_EQ(t.PixelFormat(), c.pf);
    }
    // 4-bit grey keeps the file's values as indexes into 17 * i.
    TTiffImage g;
    g.LoadFromTifFileEx((kData / "tiff" / "gray4-minisblack.tif").string());
    // Index 15 maps to 17 * 15 = 255, which is white; the top-left pixel's high nibble is 0, its
    // value as stored in the file.
    EXPECT_EQ(g.Palette()[15], (TPaletteEntry{255, 255, 255}));
    EXPECT_EQ(g.ScanLine(0)[0] >> 4, 0);
}

// The own decoder stays the road for what it reads: without libtiff every
// fixture loads to the very same bitmap.
TEST(TiffFixtures, OwnDecoderReadsItsFilesAlone)
{
    for (const auto& tif : Files(kData / "tiff", ".tif")) {
        if (tif.filename().string().rfind("refused-", 0) == 0) continue;
        SCOPED_TRACE(tif.filename().string());
        TTiffImage own, any;
        // Turning off the library fallback leaves the own decoder alone, while any keeps the
        // default, which can also read files the own decoder refuses.
        own.SetLibraryFallback(false);
        own.LoadFromTifFileEx(tif.string());
        any.LoadFromTifFileEx(tif.string());
        // A file the own decoder reads must come out the same with the fallback on, so turning the
        // fallback on never changes such a result.
        EXPECT_TRUE(SameBitmap(own, any));
    }
}

TEST(TiffFixtures, RefusedFiles)
{
    struct Case {
        const char* file;
        const char* message;
    };
    // Each message is the "Reading TIFF file failed - " prefix followed by the reason, and a
    // missing file carries the system's error text.
    const Case kCases[] = {
        {"refused-tiled.tif", "Reading TIFF file failed - tiled TIFF images are not supported"},
        {"refused-packbits.tif", "Reading TIFF file failed - compression 32773 (PackBits) is not supported"},
        {"refused-16bit.tif", "Reading TIFF file failed - 48 bits per pixel are not supported"},
        {"no-such-file.tif", "Reading TIFF file failed - No such file or directory"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        TTiffImage t;
        t.SetLibraryFallback(false);
        // The extended loader is checked for cause and exact text, while the plain loader is only
        // required to throw an EngineError.
        EXPECT_THROW_TEXT(t.LoadFromTifFileEx((kData / "tiff" / c.file).string()), ErrorCause::TiffFailed, c.message);
        EXPECT_THROW(t.LoadFromTifFile((kData / "tiff" / c.file).string()), EngineError);
    }
}

TEST(TiffFixtures, FromSqliteBlob)
{
    TempDir dir;
    const std::string db = dir.file("images.db");
    const auto bytes = ReadFileBytes((kData / "tiff" / "rgb-lzw-predictor.tif").string());
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    // The database is built with plain sqlite3 calls and closed before loading, so the loader
    // opens the file on its own; SQLITE_STATIC is enough because bytes outlives the step.
    ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE pics(id INTEGER PRIMARY KEY, data BLOB)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "INSERT INTO pics(id, data) VALUES(42, ?)", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_blob(st, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(h);

    TTiffImage t;
    // The arguments are database path, table, column and the row id 42 inserted above.
    t.LoadTiffFromBLOB(db, "pics", "data", 42);
    EXPECT_TRUE(SamePixels(t, Expected(kData / "tiff" / "rgb-lzw-predictor.ppm")));
    // Written back into the field (LZW now) and read again.
    t.SaveTiffToBLOB(db, "pics", "data", 42, true);
    TTiffImage again;
    again.LoadTiffFromBLOB(db, "pics", "data", 42);
    EXPECT_TRUE(SamePixels(again, Expected(kData / "tiff" / "rgb-lzw-predictor.ppm")));
    // A failed write says so, not that the field could not be read.
    EXPECT_THROW_REASON(t.SaveTiffToBLOB(db, "pics\" WHERE 1; --", "data", 42, true), ErrorCause::TiffSaveFailed,
                        ErrorCause::BlobWrite);
    // There is no row 99, so writing to it throws.
    EXPECT_THROW(t.SaveTiffToBLOB(db, "pics", "data", 99, true), EngineError);
    // Loading the missing row 7 fails with reason BlobOpen.
    EXPECT_THROW_REASON(t.LoadTiffFromBLOB(db, "pics", "data", 7), ErrorCause::TiffFailed, ErrorCause::BlobOpen);
}

// Files of the kinds only libtiff reads for us (data/make-tiff-breadth.sh):
// each loads on all three roads to what its writer was given, in the pixel
// format that keeps what the picture is; the own decoder hands each on
// rather than misreading it.
TEST(TiffBreadthFixtures, ReadWhatTheWriterWasGiven)
{
    struct Case {
        const char* file;      // below data/
        const char* expected;  // below data/
        TPixelFormat pf;
        int tolerance;  // JPEG: decoder rounding; CMYK and CIELab: rounding of the conversion
    };
    const Case kCases[] = {
        {"tiff-breadth/bw-g4.tif", "src/bw64.pgm", pf1bit, 0},
        {"tiff-breadth/bw-g3.tif", "src/bw64.pgm", pf1bit, 0},
        {"tiff-breadth/bw-g3-2d.tif", "src/bw64.pgm", pf1bit, 0},
        {"tiff-breadth/bw-g3-fill2.tif", "src/bw64.pgm", pf1bit, 0},
        {"tiff-breadth/bw-none-fill2.tif", "src/bw64.pgm", pf1bit, 0},
        {"tiff-breadth/bw-packbits.tif", "src/bw64.pgm", pf1bit, 0},
        {"tiff-breadth/bw-tiled-zip.tif", "src/bw64.pgm", pf1bit, 0},
        {"tiff-breadth/bw-g4-bigtiff.tif", "src/bw64.pgm", pf1bit, 0},
        {"tiff-breadth/bw-g4-minisblack.tif", "src/bw64.pgm", pf1bit, 0},
        {"tiff-breadth/gray8-zip.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray8-zip-predictor.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray8-packbits.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray8-tiled.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray8-fill2.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray8-zstd.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray8-lzma.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray8-alpha.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray8-jpeg.tif", "tiff-breadth/gray8-jpeg.pgm", pf8bit, 1},
        {"tiff-breadth/gray8-tiff2bw.tif", "tiff-breadth/gray8-tiff2bw.pgm", pf8bit, 0},
        {"tiff-breadth/gray4-packbits.tif", "src/gray4-64.pgm", pf4bit, 0},
        {"tiff-breadth/gray2.tif", "src/gray2-64.pgm", pf8bit, 0},
        {"tiff-breadth/gray12.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray16.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray16-zip-predictor.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray16-miniswhite.tif", "tiff-breadth/gray16-miniswhite.pgm", pf8bit, 0},
        {"tiff-breadth/gray32.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/gray32-float.tif", "src/gray64.pgm", pf8bit, 0},
        {"tiff-breadth/palette8-zip.tif", "src/pal64.ppm", pf8bit, 0},
        {"tiff-breadth/palette8-tiled.tif", "src/pal64.ppm", pf8bit, 0},
        {"tiff-breadth/palette4-packbits.tif", "src/pal16-64.ppm", pf8bit, 0},
        {"tiff-breadth/palette2-zip.tif", "src/pal4-64.ppm", pf8bit, 0},
        {"tiff-breadth/rgb-zip.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgb-zip-predictor.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgb-packbits.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgb-tiled.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgb-separate.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgb-separate-lzw.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgb-separate-tiled.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgb-zip-bigtiff.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgb-bigtiff-im.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgb16.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgb16-zip-predictor.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgba16-zip.tif", "src/rgb64.ppm", pf24bit, 0},
        {"tiff-breadth/rgba-associated.tif", "tiff-breadth/rgba-associated.ppm", pf24bit, 0},
        {"tiff-breadth/rgb-jpeg.tif", "tiff-breadth/rgb-jpeg.ppm", pf24bit, 2},
        {"tiff-breadth/rgb-jpeg-rgb.tif", "tiff-breadth/rgb-jpeg-rgb.ppm", pf24bit, 2},
        {"tiff-breadth/rgb-jpeg-tiled.tif", "tiff-breadth/rgb-jpeg-tiled.ppm", pf24bit, 2},
        {"tiff-breadth/cmyk.tif", "src/rgb64.ppm", pf24bit, 1},
        {"tiff-breadth/cmyk16.tif", "src/rgb64.ppm", pf24bit, 1},
        {"tiff-breadth/lab.tif", "tiff-breadth/lab.ppm", pf24bit, 1},
        {"tiff-breadth/lab16.tif", "tiff-breadth/lab16.ppm", pf24bit, 1},
        {"tiff-breadth/orient-TopRight.tif", "tiff-breadth/orient-TopRight.ppm", pf24bit, 0},
        {"tiff-breadth/orient-BottomRight.tif", "tiff-breadth/orient-BottomRight.ppm", pf24bit, 0},
        {"tiff-breadth/orient-BottomLeft.tif", "tiff-breadth/orient-BottomLeft.ppm", pf24bit, 0},
        {"tiff-breadth/orient-LeftTop.tif", "tiff-breadth/orient-LeftTop.ppm", pf24bit, 0},
        {"tiff-breadth/orient-RightTop.tif", "tiff-breadth/orient-RightTop.ppm", pf24bit, 0},
        {"tiff-breadth/orient-RightBottom.tif", "tiff-breadth/orient-RightBottom.ppm", pf24bit, 0},
        {"tiff-breadth/orient-LeftBottom.tif", "tiff-breadth/orient-LeftBottom.ppm", pf24bit, 0},
        // What the own decoder's fixtures show it refusing.
        {"tiff/refused-tiled.tif", "src/rgb.ppm", pf24bit, 0},
        {"tiff/refused-packbits.tif", "src/rgb.ppm", pf24bit, 0},
        {"tiff/refused-16bit.tif", "src/rgb.ppm", pf24bit, 0},
    };
    std::size_t listed = 0;
    // Only rows under "tiff-breadth/" are counted; the number must equal the .tif files in that
    // folder, so a new fixture without a row fails the test.
    for (const auto& c : kCases) listed += std::string(c.file).rfind("tiff-breadth/", 0) == 0;
    EXPECT_EQ(listed, Files(kData / "tiff-breadth", ".tif").size()) << "a fixture without a case";

    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string file = (kData / c.file).string();
        const Raster want = Expected(kData / c.expected);
        TTiffImage a, b, s;
        a.LoadFromTifFileEx(file);
        // The pixel format is checked on the extended loader only; the other two roads are
        // compared by pixels within the same tolerance.
        EXPECT_EQ(a.PixelFormat(), c.pf);
        EXPECT_TRUE(SamePixels(a, want, c.tolerance));
        b.LoadFromTifFile(file);
        EXPECT_TRUE(SamePixels(b, want, c.tolerance));
        TFileStream in(file);
        s.LoadTiffFromStream(in);
        EXPECT_TRUE(SamePixels(s, want, c.tolerance));

        TTiffImage own;
        own.SetLibraryFallback(false);
        // With the fallback off, every file in this table, the three refused ones included, must
        // fail on the own decoder.
        const auto refusal = ErrorOf([&] { own.LoadFromTifFileEx(file); });
        ASSERT_TRUE(refusal) << "the own decoder read it";
        // The refusal must be of the unsupported kind, not any other error, which is what
        // separates these files from damaged ones.
        EXPECT_TRUE(IsUnsupportedTiff(*refusal)) << refusal->what();
    }
}

// Bilevel stays 1 bit laid out as the own decoder lays it: a file bit 0
// (black for BlackIsZero) is stored as 1, the palette keeps the colours.
TEST(TiffBreadthFixtures, BilevelAsTheOwnDecoderHasIt)
{
    TTiffImage own, g4, black;
    own.LoadFromTifFileEx((kData / "tiff" / "bw-none.tif").string());
    g4.LoadFromTifFileEx((kData / "tiff-breadth" / "bw-g4.tif").string());
    black.LoadFromTifFileEx((kData / "tiff-breadth" / "bw-g4-minisblack.tif").string());
    // The palettes are compared directly: the G4 file's equals the one the own decoder built from
    // bw-none.tif.
    EXPECT_EQ(g4.Palette(), own.Palette());  // both WhiteIsZero
    EXPECT_EQ(black.Palette(), (std::vector<TPaletteEntry>{{255, 255, 255}, {0, 0, 0}}));
    // The same picture under the two photometrics: opposite bits, the same colours.
    EXPECT_EQ(g4.ScanLine(0)[0], static_cast<std::uint8_t>(~black.ScanLine(0)[0]));
    for (int x = 0; x < 64; ++x) EXPECT_EQ(g4.PixelColor(x, 0), black.PixelColor(x, 0));
}

TEST(TiffBreadthFixtures, FromSqliteBlob)
{
    TempDir dir;
    const std::string db = dir.file("images.db");
    // A G4 fixture, which only the library road reads, checks that loading from a blob takes that
    // road too.
    const auto bytes = ReadFileBytes((kData / "tiff-breadth" / "bw-g4.tif").string());
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE pics(id INTEGER PRIMARY KEY, data BLOB)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "INSERT INTO pics(id, data) VALUES(3, ?)", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_blob(st, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(h);

    TTiffImage t;
    // Row id 3 matches the id inserted above.
    t.LoadTiffFromBLOB(db, "pics", "data", 3);
    EXPECT_EQ(t.PixelFormat(), pf1bit);
    // The result must keep 1 bit and the pixels of the source picture.
    EXPECT_TRUE(SamePixels(t, Expected(kData / "src" / "bw64.pgm")));
}

// Damaged files on the libtiff road fail with one reason, whatever the road.
TEST(TiffBreadthFixtures, DamagedFiles)
{
    struct Case {
        const char* file;
        const char* message;  // the whole message, or its start when it ends in "libtiff reports: "
    };
    const Case kCases[] = {
        {"cut-bw-g4.tif", "Reading TIFF file failed - The file ends before the image is complete"},
        {"cut-gray8-zip.tif", "Reading TIFF file failed - The file ends before the image is complete"},
        {"cut-rgb-jpeg.tif", "Reading TIFF file failed - The file ends before the image is complete"},
        {"scrambled-bw-g4.tif", "Reading TIFF file failed - libtiff reports: "},
        {"scrambled-gray8-zip.tif", "Reading TIFF file failed - libtiff reports: "},
        {"scrambled-rgb-jpeg.tif", "Reading TIFF file failed - libtiff reports: "},
        {"lying-g4-60000x60000.tif",
         "Reading TIFF file failed - The image is too large: 60000 x 60000 pixels, more than the limit of 134217728 pixels"},
        {"lying-g4-40000x3000.tif", "Reading TIFF file failed - libtiff reports: "},
        {"lying-zip16.tif", "Reading TIFF file failed - The file is too short for the image its header declares"},
        {"lying-tiles.tif", "Reading TIFF file failed - The file is too short for the image its header declares"},
    };
    // Every file in damaged/ must have a row, so a new damaged fixture cannot be left unchecked.
    EXPECT_EQ(std::size(kCases), Files(kData / "tiff-breadth" / "damaged", ".tif").size());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string file = (kData / "tiff-breadth" / "damaged" / c.file).string();
        const std::string want = c.message;
        // The library's own wording varies, so these rows only need the prefix plus more than 5
        // characters of text after it.
        const bool prefix = want.ends_with("reports: ");
        // Each loader runs on a fresh image, must throw, and must report TiffFailed with the
        // expected text; only the two file loaders are checked here.
        auto check = [&](auto&& load) {
            TTiffImage t;
            const auto e = ErrorOf([&] { load(t); });
            ASSERT_TRUE(e) << "loaded";
            EXPECT_EQ(e->cause(), ErrorCause::TiffFailed);
            const std::string got = e->what();
            EXPECT_TRUE(prefix ? got.starts_with(want) && got.size() > want.size() + 5 : got == want) << got;
        };
        check([&](TTiffImage& t) { t.LoadFromTifFileEx(file); });
        check([&](TTiffImage& t) { t.LoadFromTifFile(file); });
    }
}
