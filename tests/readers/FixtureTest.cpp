// Files written by real third-party writers (see data/make-fixtures.sh) read
// back to the pixels their writer was given, or that netpbm decodes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "common/Ghostscript.h"
#include "common/TempDir.h"
#include "readers/PcxImage.h"
#include "readers/TargaImage.h"
#include "support/Error.h"
#include "support/Stream.h"
#include "tiff/TiffImage.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

const fs::path kData = LORVANE_TEST_DATA;

Raster Expected(const fs::path& pnm)
{
    auto r = ReadPnm(ReadFileBytes(pnm.string()));
    if (!r) throw std::runtime_error("cannot read " + pnm.string());
    return *r;
}

// Every pixel of the bitmap against the raster (gray rasters stand for r = g = b).
void ExpectPixels(const TBitmap& b, const Raster& want)
{
    ASSERT_EQ(b.Width(), want.width);
    ASSERT_EQ(b.Height(), want.height);
    int bad = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width && bad < 5; ++x) {
            const std::uint8_t* w = want.at(x, y);
            TPaletteEntry got = b.PixelColor(x, y);
            TPaletteEntry exp = want.channels == 1 ? TPaletteEntry{w[0], w[0], w[0]} : TPaletteEntry{w[0], w[1], w[2]};
            if (!(got == exp)) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got.R) << " " << int(got.G) << " "
                              << int(got.B) << " != " << int(exp.R) << " " << int(exp.G) << " " << int(exp.B);
                ++bad;
            }
        }
}

std::vector<fs::path> Files(const fs::path& dir, const std::string& ext)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ext) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(TiffFixtures, EveryLoaderReadsWhatNetpbmReads)
{
    int checked = 0;
    for (const auto& tif : Files(kData / "tiff", ".tif")) {
        if (tif.filename().string().rfind("refused-", 0) == 0) continue;
        SCOPED_TRACE(tif.filename().string());
        const Raster want = Expected(fs::path(tif).replace_extension(".ppm"));
        TTiffImage a, b, c;
        a.LoadFromTifFileEx(tif.string());
        ExpectPixels(a, want);
        b.LoadFromTifFile(tif.string());
        ExpectPixels(b, want);
        TFileStream s(tif.string());
        c.LoadTiffFromStream(s);
        ExpectPixels(c, want);
        ++checked;
    }
    EXPECT_GE(checked, 18);
}

TEST(TiffFixtures, PixelFormats)
{
    struct Case {
        const char* file;
        TPixelFormat pf;
    };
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
    EXPECT_EQ(g.Palette()[15], (TPaletteEntry{255, 255, 255}));
    EXPECT_EQ(g.ScanLine(0)[0] >> 4, 0);
}

TEST(TiffFixtures, RefusedFiles)
{
    struct Case {
        const char* file;
        const char* message;
    };
    const Case kCases[] = {
        {"refused-tiled.tif", "Reading TIFF file failed - tiled TIFF images are not supported"},
        {"refused-packbits.tif", "Reading TIFF file failed - compression 32773 (PackBits) is not supported"},
        {"refused-16bit.tif", "Reading TIFF file failed - 48 bits per pixel are not supported"},
        {"no-such-file.tif", "Reading TIFF file failed - No such file or directory"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        TTiffImage t;
        try {
            t.LoadFromTifFileEx((kData / "tiff" / c.file).string());
            ADD_FAILURE() << "loaded";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.cause(), ErrorCause::TiffFailed);
            EXPECT_STREQ(e.what(), c.message);
        }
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
    ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE pics(id INTEGER PRIMARY KEY, data BLOB)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "INSERT INTO pics(id, data) VALUES(42, ?)", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_blob(st, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(h);

    TTiffImage t;
    t.LoadTiffFromBLOB(db, "pics", "data", 42);
    ExpectPixels(t, Expected(kData / "tiff" / "rgb-lzw-predictor.ppm"));
    // Written back into the field (LZW now) and read again.
    t.SaveTiffToBLOB(db, "pics", "data", 42, true);
    TTiffImage again;
    again.LoadTiffFromBLOB(db, "pics", "data", 42);
    ExpectPixels(again, Expected(kData / "tiff" / "rgb-lzw-predictor.ppm"));
    EXPECT_THROW(t.SaveTiffToBLOB(db, "pics\" WHERE 1; --", "data", 42, true), EngineError);
    EXPECT_THROW(t.SaveTiffToBLOB(db, "pics", "data", 99, true), EngineError);
    try {
        t.LoadTiffFromBLOB(db, "pics", "data", 7);
        ADD_FAILURE() << "loaded a row that does not exist";
    } catch (const EngineError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Reading TIFF file failed - Cannot read the database field: ", 0), 0u)
            << e.what();
    }
}

TEST(TargaFixtures, ReadWhatTheWriterWasGiven)
{
    struct Case {
        const char* file;
        const char* source;
    };
    const Case kCases[] = {
        {"netpbm-rgb.tga", "rgb.ppm"},       {"netpbm-rgb-rle.tga", "rgb.ppm"}, {"netpbm-cmap.tga", "rgb.ppm"},
        {"netpbm-cmap-rle.tga", "rgb.ppm"},  {"netpbm-gray.tga", "gray.pgm"},   {"netpbm-gray-rle.tga", "gray.pgm"},
        {"im-rgb.tga", "rgb.ppm"},           {"im-rgb-rle.tga", "rgb.ppm"},     {"im-rgba-rle.tga", "rgb.ppm"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        TTarga t;
        const fs::path file = kData / "tga" / c.file;
        t.LoadFromFile(file.string());
        const fs::path decoded = fs::path(file).replace_extension(".ppm");
        ExpectPixels(t.Bitmap(), Expected(fs::exists(decoded) ? decoded : kData / "src" / c.source));
    }
}

TEST(PcxFixtures, ReadWhatTheWriterWasGiven)
{
    struct Case {
        const char* file;
        const char* source;
        TPixelFormat pf;
    };
    const Case kCases[] = {
        {"netpbm-24bit.pcx", "rgb.ppm", pf24bit}, {"netpbm-8bit.pcx", "rgb.ppm", pf8bit},
        {"netpbm-gray.pcx", "gray.pgm", pf8bit},  {"netpbm-1bit.pcx", "bw.pgm", pf1bit},
        {"im-24bit.pcx", "rgb.ppm", pf24bit},     {"im-8bit.pcx", "rgb.ppm", pf8bit},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        TPCXImage p;
        p.LoadFromFile((kData / "pcx" / c.file).string());
        EXPECT_EQ(p.Bitmap().PixelFormat(), c.pf);
        ExpectPixels(p.Bitmap(), Expected(kData / "src" / c.source));
    }
}
