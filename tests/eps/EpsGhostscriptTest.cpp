// Every pixel Ghostscript renders from our EPS equals the sample we meant.
#include <gtest/gtest.h>

#include <functional>

#include "common/Ghostscript.h"
#include "common/Pixels.h"
#include "common/TempDir.h"
#include "eps/Eps.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// Smooth content so that LZW finds long strings.
TBitmap Gradient(int w, int h)
{
    // Holds the third byte of each pixel at 77 and fills the first two from x / 3 and y / 2, so
    // three neighbours in a row share a value.
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x / 3), p[1] = static_cast<std::uint8_t>(y / 2), p[2] = 77;
        }
    return b;
}

// One row where pixel x holds x, so for widths up to 256 no two adjacent pairs repeat, and each
// byte becomes one LZW code; the 253 and 254 cases below straddle the point where the end code is
// widened.
TBitmap Ramp8(int w)
{
    TBitmap b(w, 1, pf8bit);
    for (int x = 0; x < w; ++x) b.ScanLine(0)[x] = static_cast<std::uint8_t>(x);
    return b;
}

// The source pixel shown at (x, y) of the written picture.
void SourceOf(TRotate rot, bool swap, int W, int H, int x, int y, int* sx, int* sy)
{
    // Quarter turns swap the picture's sides, so the output is W tall.
    int outH = (rot == trLeft || rot == trRight) ? W : H;
    // Rows written top first end up at the bottom of the PostScript image, so swapping mirrors the
    // output vertically before the turn is undone.
    if (swap) y = outH - 1 - y;
    switch (rot) {
    case trNone: *sx = x, *sy = y; break;
    // For a 7x3 source the output is 3 wide; output (0, 0) comes from source (0, 2), the
    // bottom-left pixel.
    case trLeft: *sx = y, *sy = H - 1 - x; break;
    case trTurn: *sx = W - 1 - x, *sy = H - 1 - y; break;
    case trRight: *sx = W - 1 - y, *sy = x; break;
    }
}

// How the expected page pixel is derived from the source colour.
enum Output { kGray, kColor, kBilevel };

struct Case {
    const char* name;
    std::function<TBitmap()> make;
    int mode;
    TRotate rot;
    Output output;  // what the page must show, whatever the writer decides
};

}  // namespace

TEST(EpsGhostscript, RendersPixelExact)
{
    // The two palette entries the 1-bit cases are built from, in either order.
    const TPaletteEntry black{0, 0, 0}, white{255, 255, 255};
    // Cases without emColor are expected in gray and 1-bit cases as black and white; cases that
    // share a seed compare the same picture under different modes.
    const Case kCases[] = {
        {"1x1 colour", [] { return Noise(1, 1, pf24bit, 1); }, emColor, trNone, kColor},
        {"1x1 gray compressed", [] { return Noise(1, 1, pf24bit, 2); }, emCompress, trNone, kGray},
        {"7x3 colour", [] { return Noise(7, 3, pf24bit, 3); }, emColor, trNone, kColor},
        {"7x3 colour compressed", [] { return Noise(7, 3, pf24bit, 3); }, emColor | emCompress, trNone, kColor},
        {"7x3 gray", [] { return Noise(7, 3, pf24bit, 4); }, 0, trNone, kGray},
        {"7x3 inverted gray compressed", [] { return Noise(7, 3, pf24bit, 4); }, emInvert | emCompress, trNone, kGray},
        {"colour turned left", [] { return Noise(7, 3, pf24bit, 5); }, emColor | emCompress, trLeft, kColor},
        {"colour turned half", [] { return Noise(7, 3, pf24bit, 5); }, emColor, trTurn, kColor},
        {"colour turned right", [] { return Noise(7, 3, pf24bit, 5); }, emColor | emCompress, trRight, kColor},
        {"top row first", [] { return Noise(5, 4, pf24bit, 6); }, emColor | emSwap, trNone, kColor},
        {"8-bit palette colour", [] { return Noise(9, 5, pf8bit, 7, RandomPalette(256, 1)); }, emColor, trNone, kColor},
        {"8-bit palette gray", [] { return Noise(9, 5, pf8bit, 7, RandomPalette(256, 1)); }, emCompress, trRight, kGray},
        {"8-bit short palette", [] { return Noise(9, 5, pf8bit, 8, RandomPalette(100, 2)); }, emColor | emCompress, trNone, kColor},
        {"8-bit inverted gray", [] { return Noise(9, 5, pf8bit, 9, RandomPalette(256, 3)); }, emInvert, trTurn, kGray},
        {"1-bit 10 wide", [&] { return Noise(10, 3, pf1bit, 10, {black, white}); }, 0, trNone, kBilevel},
        {"1-bit white first", [&] { return Noise(13, 5, pf1bit, 11, {white, black}); }, emCompress, trNone, kBilevel},
        {"1-bit inverted", [&] { return Noise(13, 5, pf1bit, 12, {black, white}); }, emInvert, trNone, kBilevel},
        {"1-bit white first inverted", [&] { return Noise(13, 5, pf1bit, 12, {white, black}); }, emInvert, trLeft, kBilevel},
        {"1-bit turned", [&] { return Noise(17, 9, pf1bit, 13, {black, white}); }, emCompress, trTurn, kBilevel},
        {"1-bit turned right", [&] { return Noise(17, 9, pf1bit, 13, {black, white}); }, 0, trRight, kBilevel},
        {"253 codes", [] { return Ramp8(253); }, emCompress, trNone, kGray},
        {"254 codes", [] { return Ramp8(254); }, emCompress, trNone, kGray},
        {"noise with many table resets", [] { return Noise(701, 499, pf24bit, 14); }, emColor | emCompress, trNone, kColor},
        {"gradient with long strings", [] { return Gradient(640, 480); }, emColor | emCompress, trLeft, kColor},
    };
    // One folder for all cases; each case overwrites case.eps.
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TBitmap src = c.make();
        // WriteToFile can hand back a turned bitmap, so the untouched copy src is what the
        // expected page is built from.
        TBitmap bmp = src;
        TEpsGraphic eps(c.mode, c.rot);
        const std::string path = dir.file("case.eps");
        ASSERT_TRUE(eps.WriteToFile(path, bmp));
        auto r = RenderEps(path);
        // RenderEps gives nothing when Ghostscript cannot render the file.
        ASSERT_TRUE(r) << "Ghostscript failed on " << path;
        const int W = src.Width(), H = src.Height();
        const bool quarter = c.rot == trLeft || c.rot == trRight;
        const int outW = quarter ? H : W, outH = quarter ? W : H;
        const bool invert = c.mode & emInvert;
        // The bounding box is one point larger than the picture; its top row and right column stay white.
        Picture want(outW + 1, outH + 1, std::vector<TPaletteEntry>(static_cast<std::size_t>((outW + 1) * (outH + 1)), white));
        for (int y = 0; y < outH; ++y)
            for (int x = 0; x < outW; ++x) {
                int sx = 0, sy = 0;
                SourceOf(c.rot, c.mode & emSwap, W, H, x, y, &sx, &sy);
                const TPaletteEntry e = src.PixelColor(sx, sy);
                // y + 1 skips the blank top row of the rendered page.
                TPaletteEntry& w = want.at(x, y + 1);
                switch (c.output) {
                case kColor: w = e; break;
                case kGray: {
                    // The truncated mean of the three channels: (255, 0, 1) gives 85, and 170 when
                    // inverted.
                    const int g = (e.R + e.G + e.B) / 3;
                    w = Gray(invert ? 255 - g : g);
                    break;
                }
                case kBilevel: {
                    const auto& pal = src.Palette();
                    // A pixel counts as brighter when its colour matches the brighter of the two
                    // palette entries; brighter pixels are white unless inverted.
                    const bool brighter =
                        (e.R + e.G + e.B) == std::max(pal[0].R + pal[0].G + pal[0].B, pal[1].R + pal[1].G + pal[1].B);
                    w = brighter != invert ? white : black;
                    break;
                }
                }
            }
        // Compares the whole render, blank border included, against the expected picture.
        EXPECT_TRUE(SamePixels(*r, want));
    }
}
