// Where the TIFF reader takes its bytes from: positional reads of a stream or
// a file image in memory.
#pragma once

#include <cstdint>
#include <span>

namespace lorvane {

class TStream;

class TTiffSource {
public:
    virtual ~TTiffSource() = default;
    // Exactly n bytes at offset, or EngineError(Truncated).
    virtual void ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) = 0;
    virtual std::uint64_t Size() const = 0;
    // The bytes in place when the source holds them in memory, else empty.
    virtual std::span<const std::uint8_t> View(std::uint64_t, std::size_t) { return {}; }
};

class TStreamSource final : public TTiffSource {
public:
    explicit TStreamSource(TStream& stream) : stream_(stream) {}
    void ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override;
    std::uint64_t Size() const override;

private:
    TStream& stream_;
};

class TMemorySource final : public TTiffSource {
public:
    explicit TMemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    void ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override;
    std::uint64_t Size() const override { return bytes_.size(); }
    std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t n) override;

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace lorvane
