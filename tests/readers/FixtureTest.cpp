// Files written by real third-party writers (see data/make-fixtures.sh) read
// back to the pixels their writer was given, or that netpbm decodes.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Fixtures.h"
#include "common/Pixels.h"
#include "common/Pnm.h"
#include "common/TempDir.h"
#include "common/ThrowCause.h"
#include "readers/PcxImage.h"
#include "readers/TargaImage.h"
#include "support/Error.h"
#include "support/Stream.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

// Each Targa fixture, raw or run-length, colour-mapped, gray or with alpha, must decode to its
// reference picture. The RGB and colour-mapped files share rgb.ppm, and the gray ones share
// gray.pgm.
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
        // The reference is a .ppm of the same stem beside the fixture when one exists, for example
        // tga/netpbm-cmap.ppm for tga/netpbm-cmap.tga. Otherwise it is the picture under src that
        // the writer was given.
        const fs::path decoded = fs::path(file).replace_extension(".ppm");
        EXPECT_TRUE(SamePixels(t.Bitmap(), Expected(fs::exists(decoded) ? decoded : kData / "src" / c.source)));
    }
}

// The pixel format is checked as well: 24-bit files stay 24 bits, colour-mapped and gray files
// load as 8-bit, and the black-and-white file loads as 1 bit. All are compared directly against
// their source picture.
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
        EXPECT_TRUE(SamePixels(p.Bitmap(), Expected(kData / "src" / c.source)));
    }
}
