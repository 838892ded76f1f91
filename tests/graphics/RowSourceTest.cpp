#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/RowSource.h"
#include "support/Error.h"

using namespace lorvane;

namespace {

// Rows that say which row they are: every byte of row y is a function of y
// and its column, so a row handed out in the wrong place or cut short shows.
std::uint8_t Sample(int y, std::size_t i) { return static_cast<std::uint8_t>(y * 131 + i * 7 + (y >> 8)); }

class NumberedRows final : public TTopDownRows {
public:
    NumberedRows(int width, int height, TPixelFormat format, int failAt = -1)
        : width_(width), height_(height), format_(format), failAt_(failAt), palette_{{1, 2, 3}, {4, 5, 6}}
    {
    }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    TPixelFormat PixelFormat() const override { return format_; }
    const std::vector<TPaletteEntry>& Palette() const override { return palette_; }
    void ReadRowDown(std::uint8_t* row) override
    {
        if (next_ == failAt_) throw EngineError(ErrorCause::Truncated);
        const std::size_t n = TBitmap::RowBytesFor(width_, format_);
        for (std::size_t i = 0; i < n; ++i) row[i] = Sample(next_, i);
        ++next_;
    }
    int read() const { return next_; }

private:
    int width_, height_;
    TPixelFormat format_;
    int failAt_;
    std::vector<TPaletteEntry> palette_;
    int next_ = 0;
};

}  // namespace

TEST(SpilledRows, ComeBackBottomRowFirstExactly)
{
    // The temporary is read back in blocks of about 1 MiB: pictures of one
    // row, of one block, of several blocks with a short last one, and rows
    // larger than a block.
    struct Case {
        const char* name;
        int width, height;
        TPixelFormat format;
    };
    const Case kCases[] = {
        {"one row", 7, 1, pf24bit},
        {"one block", 100, 50, pf8bit},
        {"several blocks, 24 bits", 1000, 1200, pf24bit},   // 3000-byte rows, 349 to a block
        {"several blocks, 1 bit", 4001, 3000, pf1bit},       // 501-byte rows, ragged last byte
        {"rows larger than a block", 400000, 5, pf24bit},   // 1.2 MB a row
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        NumberedRows source(c.width, c.height, c.format);
        TSpilledRows rows(source);
        EXPECT_EQ(source.read(), c.height);  // spilled whole before the first row is asked for
        EXPECT_EQ(rows.Width(), c.width);
        EXPECT_EQ(rows.Height(), c.height);
        EXPECT_EQ(rows.PixelFormat(), c.format);
        EXPECT_EQ(rows.Palette(), source.Palette());
        const std::size_t n = TBitmap::RowBytesFor(c.width, c.format);
        int wrong = 0;
        for (int y = c.height - 1; y >= 0; --y) {
            const std::uint8_t* row = rows.NextRowUp();
            for (std::size_t i = 0; i < n; ++i)
                if (row[i] != Sample(y, i)) {
                    ++wrong;
                    break;
                }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(SpilledRows, AFailingDecoderFailsTheSpill)
{
    NumberedRows source(500, 4000, pf24bit, 2500);
    try {
        TSpilledRows rows(source);
        FAIL() << "no failure";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.cause(), ErrorCause::Truncated);
    }
}

TEST(WidenedRows, AsSetPixelFormatWidensTheWholePicture)
{
    // Indexed 4 bits keep their palette at 8 bits; 5-5-5, 5-6-5 and 32 bits
    // become 24 bits without one; the writer's own formats pass untouched.
    for (TPixelFormat pf : {pf4bit, pf15bit, pf16bit, pf32bit, pf1bit, pf8bit, pf24bit}) {
        SCOPED_TRACE(pf);
        TBitmap picture(13, 5, pf);
        for (int y = 0; y < picture.Height(); ++y)
            for (std::size_t i = 0; i < picture.RowBytes(); ++i) picture.ScanLine(y)[i] = Sample(y, i);
        picture.Palette().resize(11, TPaletteEntry{9, 8, 7});
        TBitmap whole = picture;
        whole.SetPixelFormat(WriterFormat(pf));

        auto rows = ForWriter(std::make_unique<TBitmapRows>(picture));
        ASSERT_EQ(rows->PixelFormat(), whole.PixelFormat());
        EXPECT_EQ(rows->Palette(), whole.Palette());
        for (int y = picture.Height() - 1; y >= 0; --y) {
            const std::uint8_t* row = rows->NextRowUp();
            EXPECT_EQ(std::vector<std::uint8_t>(row, row + whole.RowBytes()),
                      std::vector<std::uint8_t>(whole.ScanLine(y), whole.ScanLine(y) + whole.RowBytes()))
                << "row " << y;
        }
    }
}
