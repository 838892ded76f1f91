// Pictures handed over a row at a time, so a writer need not hold them whole.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/Bitmap.h"

namespace lorvane {

// The rows of a picture in the layout of TBitmap's scan lines, the bottom row
// first: the order the EPS writer consumes them in. The writer takes 1, 8 and
// 24 bits; decoders hand over their own format and TWidenedRows brings it there.
class TRowSource {
public:
    virtual ~TRowSource() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual TPixelFormat PixelFormat() const = 0;
    virtual const std::vector<TPaletteEntry>& Palette() const = 0;
    // The next row up; valid until the next call. Throws EngineError when
    // the picture's data fails.
    virtual const std::uint8_t* NextRowUp() = 0;
    // Whether each row is decoded when it is asked for, rather than held or
    // decoded beforehand: only then does reading ahead on another thread
    // let decoding run beside encoding.
    virtual bool DecodesOnDemand() const { return true; }
    std::size_t RowBytes() const { return TBitmap::RowBytesFor(Width(), PixelFormat()); }
};

// A bitmap's rows; with topFirst, from the top row down instead.
class TBitmapRows final : public TRowSource {
public:
    TBitmapRows(const TBitmap& bitmap, bool topFirst = false) : bitmap_(bitmap), topFirst_(topFirst) {}
    int Width() const override { return bitmap_.Width(); }
    int Height() const override { return bitmap_.Height(); }
    TPixelFormat PixelFormat() const override { return bitmap_.PixelFormat(); }
    const std::vector<TPaletteEntry>& Palette() const override { return bitmap_.Palette(); }
    bool DecodesOnDemand() const override { return false; }
    const std::uint8_t* NextRowUp() override
    {
        const int y = topFirst_ ? next_ : bitmap_.Height() - 1 - next_;
        ++next_;
        return bitmap_.ScanLine(y);
    }

private:
    const TBitmap& bitmap_;
    bool topFirst_;
    int next_ = 0;
};

// The format the EPS writer takes for a decoded format: 4 bits widen to 8
// (keeping the palette), 15, 16 and 32 bits to 24; the others stay.
TPixelFormat WriterFormat(TPixelFormat format);

// Another source's rows converted to its WriterFormat, a row at a time.
class TWidenedRows final : public TRowSource {
public:
    explicit TWidenedRows(std::unique_ptr<TRowSource> source);
    int Width() const override { return source_->Width(); }
    int Height() const override { return source_->Height(); }
    TPixelFormat PixelFormat() const override { return format_; }
    const std::vector<TPaletteEntry>& Palette() const override { return palette_; }
    bool DecodesOnDemand() const override { return source_->DecodesOnDemand(); }
    const std::uint8_t* NextRowUp() override;

private:
    std::unique_ptr<TRowSource> source_;
    TPixelFormat format_;
    std::vector<TPaletteEntry> palette_;
    std::vector<std::uint8_t> row_;
};

// Source as the writer takes it: itself when its format is one of the
// writer's, else widened.
std::unique_ptr<TRowSource> ForWriter(std::unique_ptr<TRowSource> source);

// Another source's rows, read on a thread of its own up to about a
// megabyte ahead of the caller, so decoding and encoding run side by side.
// A failure of the source comes out of NextRowUp at the row it failed on;
// destroying the object early stops the thread.
class TReadAheadRows final : public TRowSource {
public:
    explicit TReadAheadRows(std::unique_ptr<TRowSource> source);
    ~TReadAheadRows() override;
    TReadAheadRows(const TReadAheadRows&) = delete;
    TReadAheadRows& operator=(const TReadAheadRows&) = delete;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    TPixelFormat PixelFormat() const override { return format_; }
    const std::vector<TPaletteEntry>& Palette() const override { return palette_; }
    bool DecodesOnDemand() const override { return false; }
    const std::uint8_t* NextRowUp() override;

private:
    void Read(std::stop_token stop);

    std::unique_ptr<TRowSource> source_;
    int width_, height_;
    TPixelFormat format_;
    std::vector<TPaletteEntry> palette_;
    std::size_t rowBytes_, slots_;
    std::vector<std::uint8_t> ring_;  // row y in slot y % slots_
    std::mutex mutex_;
    std::condition_variable_any changed_;
    int produced_ = 0;  // rows read into the ring
    int taken_ = 0;     // rows handed out; the last one is still the caller's
    bool producerWaits_ = false, consumerWaits_ = false;
    std::exception_ptr error_;
    std::jthread reader_;  // last: starts when the rest is ready, stops first
};

// What a decoder that runs from the top row down delivers.
class TTopDownRows {
public:
    virtual ~TTopDownRows() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual TPixelFormat PixelFormat() const = 0;
    virtual const std::vector<TPaletteEntry>& Palette() const = 0;
    // Fills the next row down (RowBytes of the format).
    virtual void ReadRowDown(std::uint8_t* row) = 0;
};

// Turns a top-down decoder's rows around through an unnamed temporary file,
// so a picture larger than memory costs a row of memory and its size on
// disk. Rows are spilled in the constructor; EngineError when the temporary
// cannot be made or written.
class TSpilledRows final : public TRowSource {
public:
    explicit TSpilledRows(TTopDownRows& source);
    ~TSpilledRows() override;
    TSpilledRows(const TSpilledRows&) = delete;
    TSpilledRows& operator=(const TSpilledRows&) = delete;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    TPixelFormat PixelFormat() const override { return format_; }
    const std::vector<TPaletteEntry>& Palette() const override { return palette_; }
    bool DecodesOnDemand() const override { return false; }
    const std::uint8_t* NextRowUp() override;

private:
    int width_, height_;
    TPixelFormat format_;
    std::vector<TPaletteEntry> palette_;
    std::vector<std::uint8_t> block_;  // several rows read back at once
    std::size_t rowBytes_;
    int fd_ = -1;
    int rowsLeft_;         // rows not yet handed out
    int blockFirstRow_ = 0;  // file row of block_'s first row
    int blockRows_ = 0;
};

}  // namespace lorvane
