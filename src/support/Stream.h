// Byte streams in and out, and the cursors that read and write numbers in
// them: every format reader and header writer goes through these.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lorvane {

// ---- In

// A seekable source of bytes. Read returns how many bytes arrived (fewer only
// at the end); positions are absolute, from 0.
class TStream {
public:
    virtual ~TStream() = default;
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual void Seek(std::uint64_t position) = 0;
    virtual std::uint64_t Position() const = 0;
    virtual std::uint64_t Size() const = 0;

    std::uint64_t Remaining() const
    {
        std::uint64_t p = Position(), s = Size();
        return p < s ? s - p : 0;
    }
    // Exactly count bytes, or EngineError(Truncated).
    void ReadExact(void* buffer, std::size_t count);
};

// Closes a C stream when its owner goes, on every path.
struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A file opened for reading; failures to open throw EngineError(FileOpen)
// with the system's reason.
class TFileStream final : public TStream {
public:
    explicit TFileStream(const std::string& path);

    std::size_t Read(void* buffer, std::size_t count) override;
    void Seek(std::uint64_t position) override;
    std::uint64_t Position() const override { return position_; }
    std::uint64_t Size() const override { return size_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    FilePtr file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

// Bytes held by someone else, which must outlive the stream.
class TMemoryStream final : public TStream {
public:
    explicit TMemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    void Seek(std::uint64_t position) override { position_ = position; }
    std::uint64_t Position() const override { return position_; }
    std::uint64_t Size() const override { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

// How a format stores numbers of more than one byte.
enum class ByteOrder { Little, Big };

// A cursor over bytes in memory: every read is checked against the end and
// throws EngineError(Truncated) rather than reading past it. u16() and u32()
// read in the cursor's byte order, which a format that declares its own
// (TIFF's "II" and "MM", a catalog's magic number) sets once it knows it;
// the le/be reads are for fields whose order the format fixes.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes, ByteOrder order = ByteOrder::Little)
        : bytes_(bytes), order_(order)
    {
    }

    ByteOrder order() const { return order_; }
    void setOrder(ByteOrder order) { order_ = order; }

    std::uint8_t u8()
    {
        Need(1);
        return bytes_[pos_++];
    }
    std::uint16_t u16() { return order_ == ByteOrder::Big ? u16be() : u16le(); }
    std::uint32_t u32() { return order_ == ByteOrder::Big ? u32be() : u32le(); }
    std::uint16_t u16le()
    {
        Need(2);
        auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::uint16_t u16be()
    {
        Need(2);
        auto v = static_cast<std::uint16_t>((bytes_[pos_] << 8) | bytes_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32le()
    {
        Need(4);
        std::uint32_t v = bytes_[pos_] | (bytes_[pos_ + 1] << 8) | (bytes_[pos_ + 2] << 16) |
                          (std::uint32_t{bytes_[pos_ + 3]} << 24);
        pos_ += 4;
        return v;
    }
    std::uint32_t u32be()
    {
        Need(4);
        std::uint32_t v = (std::uint32_t{bytes_[pos_]} << 24) | (bytes_[pos_ + 1] << 16) | (bytes_[pos_ + 2] << 8) |
                          bytes_[pos_ + 3];
        pos_ += 4;
        return v;
    }
    std::span<const std::uint8_t> take(std::size_t n)
    {
        Need(n);
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    void skip(std::size_t n)
    {
        Need(n);
        pos_ += n;
    }
    void seek(std::size_t offset);
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    std::span<const std::uint8_t> rest() const { return bytes_.subspan(pos_); }

private:
    void Need(std::size_t n) const
    {
        if (n > bytes_.size() - pos_) Truncated();
    }
    [[noreturn]] static void Truncated();

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    ByteOrder order_;
};

// Buffered sequential reads from a stream; exact reads throw
// EngineError(Truncated) when the stream ends first.
class TStreamReader {
public:
    // The buffer is no larger than what the stream still holds.
    explicit TStreamReader(TStream& stream, std::size_t bufferSize = 1 << 16)
        : stream_(stream), buf_(static_cast<std::size_t>(std::clamp<std::uint64_t>(stream.Remaining(), 1, bufferSize)))
    {
    }
    std::uint8_t u8()
    {
        if (pos_ == end_) Fill();
        return buf_[pos_++];
    }
    void Read(std::uint8_t* dst, std::size_t n);
    // The stream position of the next byte this reader would give.
    std::uint64_t Position() const { return stream_.Position() - (end_ - pos_); }

private:
    void Fill();
    TStream& stream_;
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0, end_ = 0;
};

// Reads the whole of a stream from its current position (bounded by its size).
std::vector<std::uint8_t> ReadRest(TStream& stream);

// ---- Out

// A destination for bytes that can be repositioned (file formats whose tables
// are known only after their data is written).
class TOutStream {
public:
    virtual ~TOutStream() = default;
    virtual void PutBytes(const void* data, std::size_t n) = 0;
    virtual std::uint64_t Tell() const = 0;
    virtual void SeekTo(std::uint64_t position) = 0;
    // The name a form filer records for the stream's class.
    virtual const char* ClassName() const = 0;
};

// Bytes collected in memory.
class TMemoryOutStream final : public TOutStream {
public:
    void PutBytes(const void* data, std::size_t n) override;
    std::uint64_t Tell() const override { return pos_; }
    void SeekTo(std::uint64_t position) override { pos_ = static_cast<std::size_t>(position); }
    const char* ClassName() const override { return "TMemoryStream"; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Collects a header (or any run of fields) field by field in the format's
// byte order, to be put out in one piece.
class ByteWriter {
public:
    explicit ByteWriter(ByteOrder order = ByteOrder::Little) : order_(order) {}

    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v)
    {
        if (order_ == ByteOrder::Big) u8(static_cast<std::uint8_t>(v >> 8)), u8(static_cast<std::uint8_t>(v));
        else u8(static_cast<std::uint8_t>(v)), u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        const auto high = static_cast<std::uint16_t>(v >> 16), low = static_cast<std::uint16_t>(v);
        if (order_ == ByteOrder::Big) u16(high), u16(low);
        else u16(low), u16(high);
    }
    void bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void zeros(std::size_t n) { bytes_.resize(bytes_.size() + n, 0); }

    std::size_t size() const { return bytes_.size(); }
    std::span<const std::uint8_t> data() const { return bytes_; }
    void writeTo(TOutStream& out) const { out.PutBytes(bytes_.data(), bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
    ByteOrder order_;
};

}  // namespace lorvane
