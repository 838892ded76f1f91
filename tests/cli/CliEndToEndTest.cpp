// lorvane-cli over a folder of every input type: each EPS renders in
// Ghostscript to exactly the expected pixels, damaged files fail with one
// line each and leave no EPS.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "cli/CliHelpers.h"
#include "common/Ghostscript.h"
#include "common/Pixels.h"
#include "common/TempDir.h"
#include "readers/PcxImage.h"
#include "readers/TargaImage.h"
#include "tiff/TiffImage.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

// Root of the test data, taken from the LORVANE_TEST_DATA macro; e2e/, e2e-expected/,
// tiff-breadth/ and src/ all hang from it.
const fs::path kData = LORVANE_TEST_DATA;

// One command-line variant and what it means for the page: args go to the CLI verbatim, while
// color, invert and quarterTurns tell Rendered how to derive the pixels Ghostscript must produce
// from that run.
struct Options {
    const char* args;
    bool color, invert;
    // Turned handles 0 to 3.
    int quarterTurns;  // clockwise
};

// The picture turned clockwise by quarter turns.
Picture Turned(const Picture& p, int quarterTurns)
{
    // Odd turns (90 and 270 degrees) swap width and height; even turns keep them.
    const bool quarter = quarterTurns % 2 == 1;
    const int W = p.width, H = p.height;
    // Example: a 13 x 7 picture turned once becomes 7 x 13.
    const int outW = quarter ? H : W, outH = quarter ? W : H;
    // The vector is sized from the source's pixel count, which equals outW * outH because the swap
    // keeps the product; every entry is overwritten below.
    Picture out(outW, outH, std::vector<TPaletteEntry>(p.pixels.size()));
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            // Each output pixel looks up the source pixel that lands on it, so every output cell
            // is written exactly once.
            int sx = x, sy = y;
            switch (quarterTurns) {
            // Clockwise 90 degrees: with W = 13 and H = 7, output (0,0) reads source (0,6), the
            // bottom-left corner, which a clockwise turn brings to the top left.
            case 1: sx = y, sy = H - 1 - x; break;
            // 180 degrees mirrors both axes: output (0,0) reads source (W-1, H-1).
            case 2: sx = W - 1 - x, sy = H - 1 - y; break;
            // Clockwise 270 degrees: output (0,0) reads source (W-1, 0), the top-right corner.
            case 3: sx = W - 1 - y, sy = x; break;
            // No turn copies the picture unchanged.
            default: break;
            }
            out.at(x, y) = p.at(sx, sy);
        }
    return out;
}

// The page Ghostscript must render from the picture under the options: the
// picture turned and, in gray, averaged; the box's top row and right column
// stay white.
Picture Rendered(const Picture& want, const Options& o)
{
    // Rotation comes first and gray conversion after it; the page is one pixel wider and taller
    // than the turned picture.
    const Picture turned = Turned(want, o.quarterTurns);
    const TPaletteEntry white{255, 255, 255};
    // Every page pixel starts white. A turned 13 x 7 gives a 14 x 8 page whose picture fills rows
    // 1..7 and columns 0..12, leaving row 0 and column 13 white.
    Picture page(turned.width + 1, turned.height + 1,
                 std::vector<TPaletteEntry>(static_cast<std::size_t>((turned.width + 1) * (turned.height + 1)), white));
    for (int y = 0; y < turned.height; ++y)
        for (int x = 0; x < turned.width; ++x) {
            TPaletteEntry e = turned.at(x, y);
            if (!o.color) {
                // Gray is the truncated integer mean of the three channels, so (255, 0, 1) gives
                // 85; inversion applies only on this gray path, so a color option with invert set
                // would expect uninverted colors.
                const int g = (e.R + e.G + e.B) / 3;
                e = Gray(o.invert ? 255 - g : g);
            }
            // Shifted down one row so that row 0 stays white.
            page.at(x, y + 1) = e;
        }
    return page;
}

// A picture of e2e/ as its decoder must deliver it.
Picture ExpectedPixels(const std::string& picture)
{
    // The expected picture has the source's name with .ppm in e2e-expected; gray ones fall back to
    // .pgm.
    fs::path expected = kData / "e2e-expected" / fs::path(picture).replace_extension(".ppm");
    if (!fs::exists(expected)) expected.replace_extension(".pgm");
    auto raster = ReadPnm(ReadFileBytes(expected.string()));
    // ADD_FAILURE is not fatal: the function still returns an empty Picture, so the caller's
    // comparison fails as well.
    if (!raster) ADD_FAILURE() << "no picture in " << expected;
    return raster ? Picture(*raster) : Picture();
}

}  // namespace

// Runs the CLI once per option set over all of e2e/ and checks the exit status, one stderr line
// per damaged file, the summary line, the absence of EPS for damaged files, and the exact pixels
// of every EPS.
TEST(CliEndToEnd, EveryTypeRendersExactly)
{
    // Every entry pairs flags with the expected transform; --invert appears only with gray, where
    // Rendered applies it, and --jobs 1 and --jobs 3 expect the same pages from serial and
    // parallel runs.
    const Options kOptions[] = {
        {"--color", true, false, 0},
        {"--no-compress --jobs 1", false, false, 0},
        {"--invert --rotate 90", false, true, 1},
        {"--color --no-compress --rotate 180 --jobs 3", true, false, 2},
        {"--color --rotate 270", true, false, 3},
    };
    // The "damaged-" prefix is tested with rfind at position 0, a starts-with check; directory
    // order does not matter because every later check is per file or by count.
    std::vector<fs::path> good, damaged;
    for (const auto& e : fs::directory_iterator(kData / "e2e"))
        (e.path().filename().string().rfind("damaged-", 0) == 0 ? damaged : good).push_back(e.path());
    // Lower bounds make sure a missing or emptied data folder cannot pass with nothing checked.
    ASSERT_GE(good.size(), 25u);
    ASSERT_GE(damaged.size(), 8u);

    for (const auto& o : kOptions) {
        SCOPED_TRACE(o.args);
        TempDir dir;
        // Neither the output folder nor its parent eps/ exists, so the CLI has to create the whole
        // chain.
        const std::string eps = dir.file("eps/out");  // missing, with a missing parent
        // Paths are wrapped in single quotes by hand rather than with Quote, so they must not
        // themselves contain a single quote.
        CliRun r = RunCli(std::string(o.args) + " '" + (kData / "e2e").string() + "' '" + eps + "'", dir);
        // Status 1 means some files failed, which the damaged files guarantee.
        EXPECT_EQ(r.status, 1);
        // One line per damaged file, naming it and a reason.
        auto errors = Lines(r.err);
        EXPECT_EQ(errors.size(), damaged.size()) << r.err;
        for (const auto& line : errors) {
            EXPECT_EQ(line.rfind("Error converting: ", 0), 0u) << line;
            EXPECT_NE(line.find("damaged-"), std::string::npos) << line;
            // find from position 18 skips the 18-character "Error converting: " prefix and finds
            // the ": " after the file name; the size test then demands at least two characters of
            // reason after it.
            EXPECT_GT(line.size(), line.find(": ", 18) + 3) << "no reason in: " << line;
        }
        // The summary is the last stdout line, and its counts must match the good/damaged split
        // above.
        EXPECT_EQ(Lines(r.out).back(), std::to_string(good.size()) + " converted, " + std::to_string(damaged.size()) + " failed");
        // A damaged file leaves no EPS under its stem.
        for (const auto& d : damaged)
            EXPECT_FALSE(fs::exists(fs::path(eps) / fs::path(d).filename().replace_extension(".eps"))) << d;

        for (const auto& g : good) {
            SCOPED_TRACE(g.filename().string());
            const std::string stem = g.stem().string();
            // Same lookup as ExpectedPixels, but keyed by the stem.
            fs::path expected = kData / "e2e-expected" / (stem + ".ppm");
            if (!fs::exists(expected)) expected.replace_extension(".pgm");
            auto want = ReadPnm(ReadFileBytes(expected.string()));
            ASSERT_TRUE(want) << expected;
            // ASSERT_TRUE returns from the whole test, so one EPS that fails to render stops every
            // remaining option set too.
            auto got = RenderEps((fs::path(eps) / (stem + ".eps")).string());
            ASSERT_TRUE(got);
            // No tolerance: the match must be exact, pixel for pixel, with the turned, grayed,
            // white-bordered page.
            EXPECT_TRUE(SamePixels(*got, Rendered(*want, o)));
        }
    }
}

// The TIFF files only libtiff reads for us (data/make-tiff-breadth.sh) render
// as their writer was given them; bilevel ones stay 1-bit images in the EPS.
TEST(CliEndToEnd, TiffThroughLibtiff)
{
    // The source of each kind of file, by the start of its name; files with a
    // peer's decoding beside them (X.ppm, X.pgm) compare with that.
    struct Source {
        // Matched against the start of each TIFF's stem; the first entry that matches wins.
        const char* prefix;
        // Fallback expected picture under src/, used only when no peer decoding sits beside the
        // TIFF; it is empty for the JPEG and CIELab kinds.
        const char* source;
        int tolerance;  // JPEG: decoder rounding; CMYK and CIELab: rounding of the conversion
    };
    // Order matters: "gray8-jpeg" must come before "gray", and the empty prefix comes last, where
    // it catches every remaining stem.
    const Source kSources[] = {
        {"bw-", "bw64.pgm", 0},        {"gray2", "gray2-64.pgm", 0}, {"gray4", "gray4-64.pgm", 0},
        {"gray8-jpeg", "", 1},         {"gray", "gray64.pgm", 0},    {"palette8", "pal64.ppm", 0},
        {"palette4", "pal16-64.ppm", 0}, {"palette2", "pal4-64.ppm", 0}, {"rgb-jpeg", "", 2},
        {"cmyk", "rgb64.ppm", 1},      {"lab", "", 1},               {"", "rgb64.ppm", 0},
    };
    // The second set combines gray, inversion, rotation and uncompressed output in a single run.
    const Options kOptions[] = {
        {"--color", true, false, 0},
        {"--invert --rotate 90 --no-compress", false, true, 1},
    };
    const fs::path dir = kData / "tiff-breadth";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".tif") files.push_back(e.path());
    // At least 50 TIFF files must be present.
    ASSERT_GE(files.size(), 50u);

    for (const auto& o : kOptions) {
        SCOPED_TRACE(o.args);
        TempDir tmp;
        const std::string eps = tmp.file("eps");
        // With --quiet, a good batch is expected to write nothing at all to stderr.
        CliRun r = RunCli(std::string(o.args) + " --quiet '" + dir.string() + "' '" + eps + "'", tmp);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const auto& f : files) {
            const std::string stem = f.stem().string();
            SCOPED_TRACE(stem);
            // find_if always finds an entry, because the empty prefix matches every stem.
            const Source& s = *std::find_if(std::begin(kSources), std::end(kSources),
                                            [&](const Source& k) { return stem.rfind(k.prefix, 0) == 0; });
            // Lookup order: a peer decoding X.ppm, then X.pgm, beside the TIFF, and only then the
            // source in src/.
            fs::path expected = dir / (stem + ".ppm");
            if (!fs::exists(expected)) expected.replace_extension(".pgm");
            if (!fs::exists(expected)) expected = kData / "src" / s.source;
            auto want = ReadPnm(ReadFileBytes(expected.string()));
            ASSERT_TRUE(want) << expected;
            const std::string out = (fs::path(eps) / (stem + ".eps")).string();
            if (stem.rfind("bw-", 0) == 0) {
                // The check reads the EPS text itself, since the rendered pixels alone cannot show
                // the bit depth.
                EXPECT_NE(ReadFileText(out).find("/IBits 1 def"), std::string::npos) << "not a 1-bit image";
            }
            auto got = RenderEps(out);
            ASSERT_TRUE(got);
            // Each kind gets its own per-channel tolerance, from 0 for lossless kinds to 2 for RGB
            // JPEG.
            EXPECT_TRUE(SamePixels(*got, Rendered(*want, o), s.tolerance));
        }
    }

    // Damaged ones: a line each naming the file and a reason, no EPS.
    TempDir tmp;
    // Every entry in damaged/ counts, whatever its extension.
    std::vector<fs::path> damaged;
    for (const auto& e : fs::directory_iterator(dir / "damaged")) damaged.push_back(e.path());
    CliRun r = RunCli("--quiet '" + (dir / "damaged").string() + "' '" + tmp.file("eps") + "'", tmp);
    EXPECT_EQ(r.status, 1);
    auto errors = Lines(r.err);
    EXPECT_EQ(errors.size(), damaged.size()) << r.err;
    for (const auto& line : errors) EXPECT_EQ(line.rfind("Error converting: ", 0), 0u) << line;
    // Either no output folder was created, or it was left empty.
    EXPECT_TRUE(!fs::exists(tmp.file("eps")) || fs::is_empty(tmp.file("eps")));
}

// Usage errors exit with 2 and name the program; single-file sources convert to one EPS named by
// the stem.
TEST(CliEndToEnd, UsageAndSingleFiles)
{
    TempDir dir;
    struct Case {
        std::string args;
        int status;
    };
    // A source path that does not exist is a usage error with status 2, not a conversion failure
    // with status 1.
    const Case kCases[] = {
        {"", 2},
        {"--rotate 45 a b", 2},
        {"--jobs 0 a b", 2},
        {"--frobnicate a b", 2},
        {"only-one", 2},
        {"'" + dir.file("missing") + "' '" + dir.file("eps") + "'", 2},
        {"--quiet '" + (kData / "e2e" / "png-rgb.png").string() + "' '" + dir.file("one") + "'", 0},
        {"--quiet '" + (kData / "e2e" / "damaged-text.png").string() + "' '" + dir.file("two") + "'", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        CliRun r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Every usage error must mention lorvane-cli in stderr.
        if (c.status == 2) {
            EXPECT_NE(r.err.find("lorvane-cli"), std::string::npos);
        }
    }
    // A single-file source still gets a folder created for it, named by the second argument.
    EXPECT_TRUE(fs::exists(dir.file("one/png-rgb.eps")));
    // The window writes the same creator text.
    EXPECT_NE(ReadFileText(dir.file("one/png-rgb.eps")).find("%%Creator: Lorvane (Version 2.1.1)"), std::string::npos);
    // RunCli truncates stdout.txt on every call, so this checks only the last case, the --quiet
    // run on the damaged PNG.
    EXPECT_EQ(ReadFileText(dir.file("stdout.txt")), "");  // --quiet
    EXPECT_FALSE(fs::exists(dir.file("two/damaged-text.eps")));

    // Without a terminal: one "File: " line per file, then the status.
    CliRun r = RunCli("--patterns '*.gif;png-rgb.*' '" + (kData / "e2e").string() + "' '" + dir.file("three") + "'", dir);
    EXPECT_EQ(r.status, 1);
    auto lines = Lines(r.out);
    // Four "File: " lines and a summary. The indexes expect name order: damaged-gif-palette.gif
    // first, png-rgb.png last.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_NE(lines[0].find("File: "), std::string::npos);
    EXPECT_NE(lines[0].find("damaged-gif-palette.gif"), std::string::npos);
    EXPECT_NE(lines[3].find("png-rgb.png"), std::string::npos);
    // Three of the four matched files convert; the damaged GIF fails.
    EXPECT_EQ(lines[4], "3 converted, 1 failed");
}

TEST(CliEndToEnd, GermanMessages)
{
    TempDir dir;
    // Starts from a valid PCX and breaks only its first byte, so the one known header reason is
    // the error.
    std::string pcx = ReadFileText((kData / "pcx" / "netpbm-8bit.pcx").string());
    pcx[0] = 11;  // not the PCX identification byte
    WriteFileBytes(dir.file("bad.pcx"), pcx);
    CliRun r = RunCli("--lang de '" + dir.file("bad.pcx") + "' '" + dir.file("eps") + "'", dir);
    EXPECT_EQ(r.status, 1);
    // Exact stderr: a single line with the German prefix, the path, the German reason and a
    // trailing newline.
    EXPECT_EQ(r.err, "Fehler beim Konvertieren: " + dir.file("bad.pcx") + ": Ungültiges Identifikationsbyte im PCX-Dateiheader\n");
    // The summary line is localized too.
    EXPECT_EQ(Lines(r.out).back(), "0 konvertiert, 1 fehlgeschlagen");

    // Reuses the "eps" folder; the failed run above left it without any EPS.
    r = RunCli("--quiet --lang de '" + (kData / "e2e" / "png-rgb.png").string() + "' '" + dir.file("eps") + "'", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(ReadFileText(dir.file("eps/png-rgb.eps")).find("%%Creator: Lorvane (Vers. 2.1.1)"), std::string::npos);
}

// Reasons that carry numbers are German word for word, not German around an
// English fragment.
TEST(CliEndToEnd, GermanReasonsWithNumbers)
{
    struct Case {
        const char* name;
        std::string file;
        const char* reason;
    };
    // "BM" plus 12 zero bytes fills the 14-byte file header, so the next four bytes are the
    // info-header size field; 40 zero bytes follow.
    std::string bmp = std::string("BM") + std::string(12, '\0') + "xV!f" + std::string(40, '\0');  // header of 1713460856 bytes
    std::string tga(18, '\0');
    // An 18-byte TGA header: type 2 at byte 2, width and height as 16-bit little-endian values at
    // bytes 12 to 15, depth at byte 16. 65535 x 65535 = 4294836225 pixels, far above 134217728.
    tga[2] = 2, tga[12] = tga[13] = tga[14] = tga[15] = '\xff', tga[16] = 24;  // 65535 x 65535, 24 bits
    const Case kCases[] = {
        {"bad.bmp", bmp, "Nicht unterstütztes BMP-Format: Header von 1713460856 Bytes"},
        {"huge.tga", tga, "Das Bild ist zu groß: 65535 x 65535 Pixel, mehr als die Grenze von 134217728 Pixeln"},
    };
    // Each case gets a fresh TempDir.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.file(c.name), c.file);
        CliRun r = RunCli("--lang de '" + dir.file(c.name) + "' '" + dir.file("eps") + "'", dir);
        EXPECT_EQ(r.status, 1);
        // An exact match, so the numbers must sit inside the German sentence.
        EXPECT_EQ(r.err, "Fehler beim Konvertieren: " + dir.file(c.name) + ": " + c.reason + "\n");
    }
}

// --format tga, pcx and tif: every picture written reads back, by our own
// reader and by netpbm's, to the pixels of its source, turned as asked.
TEST(CliEndToEnd, RasterFormatsReadBackToTheSource)
{
    // 13 x 7 each (odd widths pad PCX lines): 24 bits, 8-bit and 4-bit
    // palettes, 1 bit, 8-bit gray, GIF.
    const char* const kPictures[] = {"png-rgb.png", "bmp-8.bmp", "bmp-4.bmp", "pcx-1.pcx", "tga-gray.tga", "gif-palette.gif"};
    // own reads the written file back with the project's reader; peer names a netpbm converter
    // that DecodedBy runs.
    struct Format {
        const char* name;
        const char* peer;
        std::function<TBitmap(const std::string&)> own;
    };
    const Format kFormats[] = {
        {"tga", "tgatoppm", [](const std::string& f) { TTarga t; t.LoadFromFile(f); return t.Bitmap(); }},
        {"pcx", "pcxtoppm", [](const std::string& f) { TPCXImage p; p.LoadFromFile(f); return p.Bitmap(); }},
        {"tif", "tifftopnm", [](const std::string& f) { TTiffImage t; t.LoadFromTifFileEx(f); return TBitmap(t); }},
    };
    struct Case {
        const char* args;
        int quarterTurns;
    };
    // No --color here, yet the expected pixels are the source colors, only turned, with no white
    // border.
    const Case kCases[] = {{"", 0}, {"--no-compress --rotate 90", 1}, {"--rotate 180 --jobs 2", 2}, {"--rotate 270", 3}};
    TempDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in);
    // Only the six pictures are copied, so damaged files stay out and every file is expected to
    // convert.
    for (const char* p : kPictures) fs::copy_file(kData / "e2e" / p, in / p);
    for (const auto& f : kFormats)
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(f.name) + " " + c.args);
            // One output folder per format and turn, for example tga1.
            const fs::path out = dir.path() / (std::string(f.name) + std::to_string(c.quarterTurns));
            // Paths go through Quote here, so any character in them is passed intact.
            CliRun r = RunCli(std::string("--format ") + f.name + " " + c.args + " " + Quote(in.string()) + " " + Quote(out.string()), dir);
            EXPECT_EQ(r.status, 0) << r.err;
            // std::size of the array is 6.
            EXPECT_EQ(Lines(r.out).back(), std::to_string(std::size(kPictures)) + " converted, 0 failed");
            for (const char* p : kPictures) {
                SCOPED_TRACE(p);
                // The written name is the source stem with the format's extension, for example
                // bmp-8.bmp becomes bmp-8.tga.
                const std::string written = (out / fs::path(p).replace_extension(std::string(".") + f.name)).string();
                const Picture want = Turned(ExpectedPixels(p), c.quarterTurns);
                // Both readers must agree with the same expectation, so a file that only our own
                // reader accepts still fails.
                EXPECT_TRUE(SamePixels(f.own(written), want));
                EXPECT_TRUE(SamePixels(DecodedBy(f.peer, written, dir), want));
            }
        }
}
