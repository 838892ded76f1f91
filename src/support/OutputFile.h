// A file that appears under its name only when it is complete.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/Stream.h"

namespace lorvane {

// Writes into a temporary file in the target's folder and moves it to the
// target on Commit, so a failed write never leaves a partial file nor destroys
// an existing one. Without Commit the temporary file is removed.
// Where the system has unnamed files (Linux O_TMPFILE) the temporary has no
// name until Commit links it in, so a killed process leaves nothing behind and
// a target name of the system's full length still works; elsewhere it is a
// short hidden name of fixed length beside the target.
// File-system failures throw EngineError (FileCreate / FileWrite) with the
// target path and the system's reason.
class TOutputFile final : public TOutStream {
public:
    explicit TOutputFile(std::string path, std::size_t bufferSize = 1 << 16);
    // Collects the bytes in *memory instead of a file (fuzzing, tests).
    explicit TOutputFile(std::string* memory);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    void Write(const void* data, std::size_t n)
    {
        if (n <= buf_.size() - used_) {
            std::copy_n(static_cast<const std::uint8_t*>(data), n, buf_.data() + used_);
            used_ += n;
        } else {
            WriteSlow(data, n);
        }
    }
    void Write(std::string_view s) { Write(s.data(), s.size()); }

    // Room for at least n bytes written directly; call Advance(n) after.
    std::uint8_t* Reserve(std::size_t n)
    {
        if (buf_.size() - used_ < n) Flush(n);
        return buf_.data() + used_;
    }
    void Advance(std::size_t n) { used_ += n; }

    void Commit();
    const std::string& Path() const { return path_; }

    void PutBytes(const void* data, std::size_t n) override { Write(data, n); }
    std::uint64_t Tell() const override { return written_ + used_; }
    void SeekTo(std::uint64_t position) override;
    const char* ClassName() const override { return "TFileStream"; }

private:
    void WriteSlow(const void* data, std::size_t n);
    void WriteAll(const void* data, std::size_t n);
    void Flush(std::size_t room = 0);
    [[noreturn]] void Fail(int err);

    void CloseAndDiscard() noexcept;

    std::string path_;
    std::string tempPath_;  // the temporary's name, when it has one
    int fd_ = -1;
    bool unnamed_ = false;
    int pendingSlot_ = -1;
    std::string* memory_ = nullptr;
    std::vector<std::uint8_t> buf_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;  // file position of buf_[0]
};

// Removes the named temporary files of outputs still being written, for a
// handler that ends the process at once. Async-signal-safe.
void RemovePendingTemporaries() noexcept;

}  // namespace lorvane
