#include "support/OutputFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "support/Error.h"

namespace lorvane {

namespace fs = std::filesystem;

namespace {

std::string SystemReason(int err)
{
    return std::generic_category().message(err);
}

// Unique within this process; the pid-free counter plus a clock stamp keeps
// concurrent processes apart in practice, and "x" mode makes a clash fail
// instead of sharing a file.
std::string TempName(const std::string& target, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    fs::path p(target);
    auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%llx-%x-%x.tmp", stamp & 0xffffffffffULL,
                  counter.fetch_add(1), attempt);
    fs::path tmp = p.parent_path() / ("." + p.filename().string() + suffix);
    return tmp.string();
}

}  // namespace

TOutputFile::TOutputFile(std::string path, std::size_t bufferSize)
    : path_(std::move(path)), buf_(std::max<std::size_t>(bufferSize, 4096))
{
    if (path_.empty() || fs::path(path_).filename().empty())
        throw EngineError(ErrorCause::FileCreate, path_, SystemReason(ENOENT));
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = TempName(path_, attempt);
        file_ = std::fopen(tempPath_.c_str(), "wbx");
        if (file_) return;
        if (errno != EEXIST) break;
    }
    int err = errno;
    tempPath_.clear();
    throw EngineError(ErrorCause::FileCreate, path_, SystemReason(err));
}

TOutputFile::TOutputFile(std::string* memory) : memory_(memory), buf_(1 << 16) {}

TOutputFile::~TOutputFile()
{
    if (file_) {
        std::fclose(file_);
        std::error_code ec;
        fs::remove(tempPath_, ec);
    }
}

void TOutputFile::Fail(int err)
{
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    fs::remove(tempPath_, ec);
    throw EngineError(ErrorCause::FileWrite, path_, SystemReason(err ? err : EIO));
}

void TOutputFile::Flush(std::size_t room)
{
    if (memory_) memory_->append(reinterpret_cast<const char*>(buf_.data()), used_);
    else if (used_ && std::fwrite(buf_.data(), 1, used_, file_) != used_) Fail(errno);
    written_ += used_;
    used_ = 0;
    if (room > buf_.size()) buf_.resize(room);
}

void TOutputFile::WriteSlow(const void* data, std::size_t n)
{
    Flush();
    if (n >= buf_.size()) {
        if (memory_) memory_->append(static_cast<const char*>(data), n);
        else if (std::fwrite(data, 1, n, file_) != n) Fail(errno);
        written_ += n;
        return;
    }
    std::memcpy(buf_.data(), data, n);
    used_ = n;
}

void TOutputFile::SeekTo(std::uint64_t position)
{
    Flush();
    if (memory_) {
        // Writing over bytes already collected is not needed by any caller.
        if (position != written_) throw EngineError(ErrorCause::FileWrite, path_, SystemReason(ESPIPE));
        return;
    }
#ifdef _WIN32
    const int rc = _fseeki64(file_, static_cast<long long>(position), SEEK_SET);
#else
    const int rc = fseeko(file_, static_cast<off_t>(position), SEEK_SET);
#endif
    if (rc != 0) Fail(errno);
    written_ = position;
}

void TMemoryOutStream::PutBytes(const void* data, std::size_t n)
{
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    if (n) std::memcpy(bytes_.data() + pos_, data, n);
    pos_ += n;
}

void TOutputFile::Commit()
{
    Flush();
    if (memory_) return;
    int rc = std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    if (rc != 0) {
        int err = errno;
        fs::remove(tempPath_, ec);
        throw EngineError(ErrorCause::FileWrite, path_, SystemReason(err));
    }
    fs::rename(tempPath_, path_, ec);
    if (ec) {
        std::string reason = ec.message();
        fs::remove(tempPath_, ec);
        throw EngineError(ErrorCause::FileCreate, path_, reason);
    }
}

}  // namespace lorvane
