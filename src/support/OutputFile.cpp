#include "support/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "support/Error.h"
#include "support/SystemReason.h"

namespace lorvane {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
int OpenFile(const char* path, int flags, int mode) { return ::_open(path, flags | _O_BINARY, mode); }
long long WriteFd(int fd, const void* data, std::size_t n) { return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30))); }
bool SeekFd(int fd, std::uint64_t pos) { return ::_lseeki64(fd, static_cast<long long>(pos), SEEK_SET) >= 0; }
int CloseFd(int fd) { return ::_close(fd); }
#else
int OpenFile(const char* path, int flags, int mode) { return ::open(path, flags | O_CLOEXEC, mode); }
long long WriteFd(int fd, const void* data, std::size_t n) { return ::write(fd, data, n); }
bool SeekFd(int fd, std::uint64_t pos) { return ::lseek(fd, static_cast<off_t>(pos), SEEK_SET) >= 0; }
int CloseFd(int fd) { return ::close(fd); }
#endif

// A hidden name of fixed length beside the target: a name of the system's
// full length must not fail only because its temporary would be longer.
std::string ShortTempName(const fs::path& folder)
{
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    char name[32];
    std::snprintf(name, sizeof name, ".lv%016llx.tmp",
                  static_cast<unsigned long long>(random() ^ counter.fetch_add(1)));
    return (folder / name).string();
}

fs::path FolderOf(const std::string& path)
{
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Names of temporary files that exist under a name, for a signal handler that
// removes them before the process ends. A slot is written only while marked
// busy, so the handler reads complete names alone.
struct PendingSlot {
    std::atomic<int> state{0};  // 0 free, 1 busy, 2 holds a name
    char path[4096];
};
std::array<PendingSlot, 64> gPending;

int RegisterPending(const std::string& path) noexcept
{
    if (path.size() >= sizeof gPending[0].path) return -1;
    for (std::size_t i = 0; i < gPending.size(); ++i) {
        int expected = 0;
        if (!gPending[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(gPending[i].path, path.c_str(), path.size() + 1);
        gPending[i].state.store(2);
        return static_cast<int>(i);
    }
    return -1;  // only a process killed in this very moment would keep the file
}

void UnregisterPending(int slot) noexcept
{
    if (slot >= 0) gPending[static_cast<std::size_t>(slot)].state.store(0);
}

}  // namespace

void RemovePendingTemporaries() noexcept
{
    for (auto& slot : gPending)
        if (slot.state.load() == 2) ::unlink(slot.path);
}

TOutputFile::TOutputFile(std::string path, std::size_t bufferSize)
    : path_(std::move(path)), buf_(std::max<std::size_t>(bufferSize, 4096))
{
    if (path_.empty() || fs::path(path_).filename().empty())
        throw EngineError(ErrorCause::FileCreate, path_, SystemReason(ENOENT));
    const fs::path folder = FolderOf(path_);
#if defined(O_TMPFILE) && defined(__linux__)
    // Commit links the file in through /proc; without /proc it could not.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = OpenFile(folder.c_str(), O_TMPFILE | O_WRONLY, 0666);
        if (fd_ >= 0) {
            unnamed_ = true;
            return;
        }
        // Not every file system has unnamed files: a named temporary then.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw EngineError(ErrorCause::FileCreate, path_, SystemReason(errno));
    }
#endif
    int err = 0;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string temp = ShortTempName(folder);
        // Registered before it exists, so no moment leaves it unlisted.
        const int slot = RegisterPending(temp);
        fd_ = OpenFile(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd_ >= 0) {
            tempPath_ = std::move(temp);
            pendingSlot_ = slot;
            return;
        }
        err = errno;
        UnregisterPending(slot);
        if (err != EEXIST) break;
    }
    throw EngineError(ErrorCause::FileCreate, path_, SystemReason(err));
}

TOutputFile::TOutputFile(std::string* memory) : memory_(memory), buf_(1 << 16) {}

TOutputFile::~TOutputFile()
{
    CloseAndDiscard();
}

void TOutputFile::CloseAndDiscard() noexcept
{
    if (fd_ >= 0) CloseFd(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    UnregisterPending(std::exchange(pendingSlot_, -1));
}

void TOutputFile::Fail(int err)
{
    CloseAndDiscard();
    throw EngineError(ErrorCause::FileWrite, path_, SystemReason(err ? err : EIO));
}

void TOutputFile::WriteAll(const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n) {
        const long long w = WriteFd(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) Fail(w < 0 ? errno : ENOSPC);
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void TOutputFile::Flush(std::size_t room)
{
    if (memory_) memory_->append(reinterpret_cast<const char*>(buf_.data()), used_);
    else if (used_) WriteAll(buf_.data(), used_);
    written_ += used_;
    used_ = 0;
    if (room > buf_.size()) buf_.resize(room);
}

void TOutputFile::WriteSlow(const void* data, std::size_t n)
{
    Flush();
    if (n >= buf_.size()) {
        if (memory_) memory_->append(static_cast<const char*>(data), n);
        else WriteAll(data, n);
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
    if (!SeekFd(fd_, position)) Fail(errno);
    written_ = position;
}

void TOutputFile::Commit()
{
    Flush();
    if (memory_) return;
#if defined(O_TMPFILE) && defined(__linux__)
    if (unnamed_) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        // A new name is linked in at once; an existing one is replaced through
        // a short-lived temporary name, since a link cannot replace a file.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            CloseAndDiscard();
            return;
        }
        if (errno != EEXIST) Fail(errno);
        const fs::path folder = FolderOf(path_);
        for (unsigned attempt = 0; tempPath_.empty(); ++attempt) {
            std::string temp = ShortTempName(folder);
            const int slot = RegisterPending(temp);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                tempPath_ = std::move(temp);
                pendingSlot_ = slot;
                break;
            }
            const int err = errno;
            UnregisterPending(slot);
            if (err != EEXIST || attempt >= 100) Fail(err);
        }
    }
#endif
    if (CloseFd(std::exchange(fd_, -1)) != 0) Fail(errno);
    std::error_code ec;
    fs::rename(tempPath_, path_, ec);
    if (ec) {
        const std::string reason = ec.message();
        CloseAndDiscard();
        throw EngineError(ErrorCause::FileCreate, path_, reason);
    }
    tempPath_.clear();
    UnregisterPending(std::exchange(pendingSlot_, -1));
}

}  // namespace lorvane
