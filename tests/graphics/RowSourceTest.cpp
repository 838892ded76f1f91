#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/Pixels.h"
#include "common/ThrowCause.h"
#include "graphics/RowSource.h"
#include "support/Error.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// A decoder of a top-down file: the rows of a picture, top row first; row
// failAt fails.
class TopDownSource final : public TTopDownRows {
public:
    explicit TopDownSource(const TBitmap& picture, int failAt = -1) : picture_(picture), failAt_(failAt) {}
    int Width() const override { return picture_.Width(); }
    int Height() const override { return picture_.Height(); }
    TPixelFormat PixelFormat() const override { return picture_.PixelFormat(); }
    const std::vector<TPaletteEntry>& Palette() const override { return picture_.Palette(); }
    void ReadRowDown(std::uint8_t* row) override
    {
        if (next_ == failAt_) throw EngineError(ErrorCause::Truncated);
        std::copy_n(picture_.ScanLine(next_++), picture_.RowBytes(), row);
    }
    int read() const { return next_; }

private:
    const TBitmap& picture_;
    int failAt_;
    int next_ = 0;
};

// The same bottom row first, as a decoder of a bottom-up file hands them over.
class BottomUpSource final : public TRowSource {
public:
    explicit BottomUpSource(const TBitmap& picture, int failAt = -1) : picture_(picture), failAt_(failAt) {}
    int Width() const override { return picture_.Width(); }
    int Height() const override { return picture_.Height(); }
    TPixelFormat PixelFormat() const override { return picture_.PixelFormat(); }
    const std::vector<TPaletteEntry>& Palette() const override { return picture_.Palette(); }
    const std::uint8_t* NextRowUp() override
    {
        const int y = picture_.Height() - 1 - next_++;
        if (y == failAt_) throw EngineError(ErrorCause::Truncated);
        return picture_.ScanLine(y);
    }

private:
    const TBitmap& picture_;
    int failAt_;
    int next_ = 0;
};

// Of the bottom `count` rows, how many differ from the picture's.
int WrongRows(TRowSource& rows, const TBitmap& picture, int count)
{
    int wrong = 0;
    for (int y = picture.Height() - 1; y >= picture.Height() - count; --y) {
        const std::uint8_t* row = rows.NextRowUp();
        wrong += !std::equal(row, row + picture.RowBytes(), picture.ScanLine(y));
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
        const TBitmap picture = Noise(c.width, c.height, c.format, 1, {{1, 2, 3}, {4, 5, 6}});
        TopDownSource source(picture);
        TSpilledRows rows(source);
        EXPECT_EQ(source.read(), c.height);  // spilled whole before the first row is asked for
        EXPECT_TRUE(SameBitmap(AllRows(rows), picture));
    }
}

TEST(SpilledRows, AFailingDecoderFailsTheSpill)
{
    const TBitmap picture = Noise(500, 4000, pf24bit, 2);
    TopDownSource source(picture, 2500);
    EXPECT_THROW_CAUSE(TSpilledRows rows(source), ErrorCause::Truncated);
}

TEST(WidenedRows, AsSetPixelFormatWidensTheWholePicture)
{
    // Indexed 4 bits keep their palette at 8 bits; 5-5-5, 5-6-5 and 32 bits
    // become 24 bits without one; the writer's own formats pass untouched.
    for (TPixelFormat pf : {pf4bit, pf15bit, pf16bit, pf32bit, pf1bit, pf8bit, pf24bit}) {
        SCOPED_TRACE(pf);
        TBitmap picture = Noise(13, 5, pf, 3);
        picture.Palette().resize(11, TPaletteEntry{9, 8, 7});
        TBitmap whole = picture;
        whole.SetPixelFormat(WriterFormat(pf));
        EXPECT_TRUE(SameBitmap(AllRows(*ForWriter(std::make_unique<TBitmapRows>(picture))), whole));
    }
}

TEST(ReadAheadRows, HandOverEveryRowInOrder)
{
    // The ring holds about a megabyte: rows of 3000 bytes go round it many
    // times; rows larger than a megabyte still have a few places.
    for (auto [width, height] : {std::pair{1000, 5000}, std::pair{400000, 9}, std::pair{3, 1}}) {
        SCOPED_TRACE(width);
        const TBitmap picture = Noise(width, height, pf24bit, 4);
        TReadAheadRows rows(std::make_unique<BottomUpSource>(picture));
        EXPECT_TRUE(SameBitmap(AllRows(rows), picture));
    }
}

TEST(ReadAheadRows, AFailureComesAtItsRow)
{
    const TBitmap picture = Noise(1000, 3000, pf24bit, 5);
    TReadAheadRows rows(std::make_unique<BottomUpSource>(picture, 1000));
    EXPECT_EQ(WrongRows(rows, picture, 1999), 0);  // rows 2999 down to 1001
    EXPECT_THROW_CAUSE(rows.NextRowUp(), ErrorCause::Truncated);
}

TEST(ReadAheadRows, LeftEarlyStopsItsThread)
{
    // The writer may fail after a few rows, with the reader waiting for room.
    const TBitmap picture = Noise(1000, 3000, pf24bit, 6);
    for (int taken : {0, 1, 500}) {
        SCOPED_TRACE(taken);
        TReadAheadRows rows(std::make_unique<BottomUpSource>(picture));
        EXPECT_EQ(WrongRows(rows, picture, taken), 0);
    }
}
