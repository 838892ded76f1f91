/*
 * Implements the stream and cursor members that are not inline: file and memory sources, the
 * buffered reader's refill, whole-rest reads and the growing in-memory output. TFileStream takes
 * its size once when it opens and then tracks its own position_, and Position and Remaining answer
 * from those fields. Failures become EngineError with a cause; file failures also carry the path
 * and errno's text.
 */
#include "support/Stream.h"

#include <algorithm>
#include <cstring>

#include "support/Error.h"
#include "support/SystemReason.h"

namespace lorvane {

void TStream::ReadExact(void* buffer, std::size_t count)
{
    // Read comes back short only at the end of the data, so a count below the one asked for means
    // the data ran out.
    if (Read(buffer, count) != count) throw EngineError(ErrorCause::Truncated);
}

TFileStream::TFileStream(const std::string& path) : path_(path)
{
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) throw EngineError(ErrorCause::FileOpen, path, SystemReason());
    // A folder opens on some systems; its size cannot be taken.
    if (std::fseek(file_.get(), 0, SEEK_END) != 0) throw EngineError(ErrorCause::FileOpen, path, SystemReason());
#ifdef _WIN32
    long long end = _ftelli64(file_.get());
#else
    long long end = ftello(file_.get());
#endif
    if (end < 0) throw EngineError(ErrorCause::FileOpen, path, SystemReason());
    size_ = static_cast<std::uint64_t>(end);
    std::rewind(file_.get());
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    std::size_t n = std::fread(buffer, 1, count, file_.get());
    // A short count with no error flag set means end of file, and the short count is returned.
    // Only a real read error throws.
    if (n < count && std::ferror(file_.get())) throw EngineError(ErrorCause::FileRead, path_, SystemReason());
    position_ += n;
    return n;
}

void TFileStream::Seek(std::uint64_t position)
{
#ifdef _WIN32
    int rc = _fseeki64(file_.get(), static_cast<long long>(position), SEEK_SET);
#else
    int rc = fseeko(file_.get(), static_cast<off_t>(position), SEEK_SET);
#endif
    if (rc != 0) throw EngineError(ErrorCause::FileRead, path_, SystemReason());
    position_ = position;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
    // Seek accepts any position, so a position at or past the end reads nothing.
    if (position_ >= bytes_.size()) return 0;
    std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - position_);
    if (n) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

void ByteReader::seek(std::size_t offset)
{
    if (offset > bytes_.size()) Truncated();
    pos_ = offset;
}

void ByteReader::Truncated() { throw EngineError(ErrorCause::Truncated); }

void TStreamReader::Fill()
{
    end_ = stream_.Read(buf_.data(), buf_.size());
    pos_ = 0;
    // Fill runs only when the buffer is used up. If the stream then gives no bytes at all, it has
    // ended before an exact read finished.
    if (end_ == 0) throw EngineError(ErrorCause::Truncated);
}

void TStreamReader::Read(std::uint8_t* dst, std::size_t n)
{
    while (n > 0) {
        if (pos_ == end_) Fill();
        std::size_t k = std::min(n, end_ - pos_);
        std::memcpy(dst, buf_.data() + pos_, k);
        pos_ += k;
        dst += k;
        n -= k;
    }
}

std::vector<std::uint8_t> ReadRest(TStream& stream)
{
    // Remaining sizes the vector. The resize then shrinks it to the count that actually arrived.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Remaining()));
    bytes.resize(stream.Read(bytes.data(), bytes.size()));
    return bytes;
}

void TMemoryOutStream::PutBytes(const void* data, std::size_t n)
{
    // The vector grows only as far as the write reaches. After SeekTo past the end, the gap is
    // filled with zeros.
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    if (n) std::memcpy(bytes_.data() + pos_, data, n);
    pos_ += n;
}

}  // namespace lorvane
