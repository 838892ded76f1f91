#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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

// The same numbering handed over bottom row first, as a decoder of a
// bottom-up file does; row failAt fails.
class NumberedUpRows final : public TRowSource {
public:
    NumberedUpRows(int width, int height, int failAt = -1) : down_(width, height, pf24bit), failAt_(failAt)
    {
        row_.resize(TBitmap::RowBytesFor(width, pf24bit));
    }
    int Width() const override { return down_.Width(); }
    int Height() const override { return down_.Height(); }
    TPixelFormat PixelFormat() const override { return pf24bit; }
    const std::vector<TPaletteEntry>& Palette() const override { return down_.Palette(); }
    const std::uint8_t* NextRowUp() override
    {
        const int y = down_.Height() - 1 - next_++;
        if (y == failAt_) throw EngineError(ErrorCause::Truncated);
        for (std::size_t i = 0; i < row_.size(); ++i) row_[i] = Sample(y, i);
        return row_.data();
    }

private:
    NumberedRows down_;
    int failAt_;
    std::vector<std::uint8_t> row_;
    int next_ = 0;
};

// Rows up from the bottom that differ from the numbering, up to the first failure.
int WrongRows(TRowSource& rows, int count)
{
    int wrong = 0;
    const std::size_t n = rows.RowBytes();
    for (int y = rows.Height() - 1; y >= rows.Height() - count; --y) {
        const std::uint8_t* row = rows.NextRowUp();
        for (std::size_t i = 0; i < n; ++i)
            if (row[i] != Sample(y, i)) {
                ++wrong;
                break;
            }
    }
    return wrong;
}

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
        EXPECT_EQ(WrongRows(rows, c.height), 0);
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

TEST(ReadAheadRows, HandOverEveryRowInOrder)
{
    // The ring holds about a megabyte: rows of 3000 bytes go round it many
    // times; rows larger than a megabyte still have a few places.
    for (auto [width, height] : {std::pair{1000, 5000}, std::pair{400000, 9}, std::pair{3, 1}}) {
        SCOPED_TRACE(width);
        TReadAheadRows rows(std::make_unique<NumberedUpRows>(width, height));
        EXPECT_EQ(rows.Width(), width);
        EXPECT_EQ(rows.Height(), height);
        EXPECT_EQ(WrongRows(rows, height), 0);
    }
}

TEST(ReadAheadRows, AFailureComesAtItsRow)
{
    TReadAheadRows rows(std::make_unique<NumberedUpRows>(1000, 3000, 1000));
    EXPECT_EQ(WrongRows(rows, 1999), 0);  // rows 2999 down to 1001
    try {
        rows.NextRowUp();
        FAIL() << "no failure";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.cause(), ErrorCause::Truncated);
    }
}

TEST(ReadAheadRows, LeftEarlyStopsItsThread)
{
    // The writer may fail after a few rows, with the reader waiting for room.
    for (int taken : {0, 1, 500}) {
        SCOPED_TRACE(taken);
        TReadAheadRows rows(std::make_unique<NumberedUpRows>(1000, 3000));
        EXPECT_EQ(WrongRows(rows, taken), 0);
    }
}
