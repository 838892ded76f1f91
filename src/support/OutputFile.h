// A file that appears under its name only when it is complete.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

// Writes into a temporary file in the target's folder and renames it over the
// target on Commit, so a failed write never leaves a partial file nor destroys
// an existing one. Without Commit the temporary file is removed.
// File-system failures throw EngineError (FileCreate / FileWrite) with the
// target path and the system's reason.
class TOutputFile {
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

private:
    void WriteSlow(const void* data, std::size_t n);
    void Flush(std::size_t room = 0);
    [[noreturn]] void Fail(int err);

    std::string path_;
    std::string tempPath_;
    std::FILE* file_ = nullptr;
    std::string* memory_ = nullptr;
    std::vector<std::uint8_t> buf_;
    std::size_t used_ = 0;
};

}  // namespace lorvane
