#include "graphics/RowSource.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "support/Error.h"
#include "support/SystemReason.h"

namespace lorvane {

namespace {

// Reads back in blocks of about this many bytes: few system calls, little memory.
constexpr std::size_t kBlockBytes = 1 << 20;

[[noreturn]] void SpillFailed(int err)
{
    // Named as the system gives it, or as asked for when that is no folder.
    std::error_code ec;
    std::string folder = std::filesystem::temp_directory_path(ec).string();
    if (ec) {
        const char* asked = std::getenv("TMPDIR");
        folder = asked ? asked : "";
    }
    throw EngineError(ErrorCause::FileWrite, folder, SystemReason(err ? err : EIO));
}

// A temporary file without a name in the system's temporary folder: nothing
// is left behind however the process ends.
int OpenNamelessFile()
{
    std::error_code ec;
    const std::string folder = std::filesystem::temp_directory_path(ec).string();
    if (ec) SpillFailed(ENOENT);
#if defined(O_TMPFILE) && defined(__linux__)
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
#ifdef _WIN32
    SpillFailed(ENOTSUP);
#else
    std::string name = folder + "/.lorvane-rows-XXXXXX";
    const int named = ::mkstemp(name.data());
    if (named < 0) SpillFailed(errno);
    ::unlink(name.c_str());
    return named;
#endif
}

}  // namespace

TPixelFormat WriterFormat(TPixelFormat format)
{
    switch (format) {
    case pf4bit: return pf8bit;
    case pf15bit:
    case pf16bit:
    case pf32bit: return pf24bit;
    default: return format;
    }
}

TWidenedRows::TWidenedRows(std::unique_ptr<TRowSource> source)
    : source_(std::move(source)), format_(WriterFormat(source_->PixelFormat()))
{
    // As TBitmap::SetPixelFormat leaves it: an indexed picture keeps its
    // palette, a true-colour one has none.
    if (format_ == pf8bit) palette_ = source_->Palette();
    row_.resize(TBitmap::RowBytesFor(source_->Width(), format_));
}

const std::uint8_t* TWidenedRows::NextRowUp()
{
    const std::uint8_t* src = source_->NextRowUp();
    TBitmap::ConvertRow(src, source_->PixelFormat(), source_->Palette(), row_.data(), format_, source_->Width());
    return row_.data();
}

std::unique_ptr<TRowSource> ForWriter(std::unique_ptr<TRowSource> source)
{
    if (!source || WriterFormat(source->PixelFormat()) == source->PixelFormat()) return source;
    return std::make_unique<TWidenedRows>(std::move(source));
}

TReadAheadRows::TReadAheadRows(std::unique_ptr<TRowSource> source)
    : source_(std::move(source)),
      width_(source_->Width()),
      height_(source_->Height()),
      format_(source_->PixelFormat()),
      palette_(source_->Palette()),
      rowBytes_(TBitmap::RowBytesFor(width_, format_)),
      slots_(std::max<std::size_t>(4, kBlockBytes / std::max<std::size_t>(rowBytes_, 1))),
      ring_(slots_ * rowBytes_),
      reader_([this](std::stop_token stop) { Read(stop); })
{
}

TReadAheadRows::~TReadAheadRows()
{
    reader_.request_stop();
    reader_.join();
}

// Each side wakes the other only when the ring is half full or half empty,
// so the threads change hands a few times a megabyte, not once a row.
void TReadAheadRows::Read(std::stop_token stop)
{
    const std::size_t half = slots_ / 2;
    try {
        for (int y = 0; y < height_; ++y) {
            {
                // Row y may go where no row waits or is in the caller's hands.
                std::unique_lock lock(mutex_);
                const auto room = [&] { return taken_ + slots_ - 1 - static_cast<std::size_t>(y); };
                if (room() == 0) {
                    producerWaits_ = true;
                    const bool go = changed_.wait(lock, stop, [&] { return room() >= half; });
                    producerWaits_ = false;
                    if (!go) return;
                }
            }
            const std::uint8_t* row = source_->NextRowUp();
            std::copy_n(row, rowBytes_, ring_.data() + static_cast<std::size_t>(y) % slots_ * rowBytes_);
            std::lock_guard lock(mutex_);
            produced_ = y + 1;
            if (consumerWaits_ && (static_cast<std::size_t>(produced_ - taken_) >= half || produced_ == height_))
                changed_.notify_all();
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        error_ = std::current_exception();
        changed_.notify_all();
    }
}

const std::uint8_t* TReadAheadRows::NextRowUp()
{
    std::unique_lock lock(mutex_);
    const int y = taken_;
    if (produced_ <= y && !error_) {
        consumerWaits_ = true;
        changed_.wait(lock, [&] { return produced_ > y || error_; });
        consumerWaits_ = false;
    }
    if (produced_ <= y) std::rethrow_exception(error_);
    taken_ = y + 1;
    if (producerWaits_ && taken_ + slots_ - 1 - static_cast<std::size_t>(produced_) >= slots_ / 2) changed_.notify_all();
    return ring_.data() + static_cast<std::size_t>(y) % slots_ * rowBytes_;
}

TSpilledRows::TSpilledRows(TTopDownRows& source)
    : width_(source.Width()),
      height_(source.Height()),
      format_(source.PixelFormat()),
      palette_(source.Palette()),
      rowBytes_(TBitmap::RowBytesFor(width_, format_)),
      rowsLeft_(height_)
{
    fd_ = OpenNamelessFile();
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, kBlockBytes / std::max<std::size_t>(rowBytes_, 1));
    block_.resize(rowsPerBlock * rowBytes_);
    // Rows collect in the block and go to the file a block at a time.
    std::size_t filled = 0;
    auto flush = [&] {
        for (std::size_t done = 0; done < filled;) {
            const auto w = ::write(fd_, block_.data() + done, filled - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) SpillFailed(w < 0 ? errno : ENOSPC);
            done += static_cast<std::size_t>(w);
        }
        filled = 0;
    };
    try {
        for (int y = 0; y < height_; ++y) {
            source.ReadRowDown(block_.data() + filled);
            filled += rowBytes_;
            if (filled + rowBytes_ > block_.size()) flush();
        }
        flush();
    } catch (...) {
        ::close(fd_);
        throw;
    }
    blockFirstRow_ = height_;
}

TSpilledRows::~TSpilledRows()
{
    if (fd_ >= 0) ::close(fd_);
}

const std::uint8_t* TSpilledRows::NextRowUp()
{
    const int row = --rowsLeft_;  // the file row wanted, counted from the top
    if (row < blockFirstRow_) {
        const int rowsPerBlock = static_cast<int>(block_.size() / rowBytes_);
        blockFirstRow_ = std::max(0, row + 1 - rowsPerBlock);
        blockRows_ = row + 1 - blockFirstRow_;
        const std::size_t bytes = static_cast<std::size_t>(blockRows_) * rowBytes_;
        const auto offset = static_cast<off_t>(static_cast<std::uint64_t>(blockFirstRow_) * rowBytes_);
        for (std::size_t done = 0; done < bytes;) {
            const auto r = ::pread(fd_, block_.data() + done, bytes - done, offset + static_cast<off_t>(done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) SpillFailed(r < 0 ? errno : EIO);
            done += static_cast<std::size_t>(r);
        }
    }
    return block_.data() + static_cast<std::size_t>(row - blockFirstRow_) * rowBytes_;
}

}  // namespace lorvane
