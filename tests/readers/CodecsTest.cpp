// The PNG, GIF and JPEG wrappers on hostile files built here, and their
// in-memory entry against the file road.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <functional>

#include "common/Bytes.h"
#include "common/TempDir.h"
#include "common/ThrowCause.h"
#include "readers/Codecs.h"
#include "support/Error.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

const fs::path kData = LORVANE_TEST_DATA;

// One PNG chunk; `length` lies about its size when given.
Bytes Chunk(const char* type, const Bytes& data, std::int64_t length = -1)
{
    ByteBuilder b;
    b.u32be(length < 0 ? static_cast<std::uint32_t>(data.size()) : static_cast<std::uint32_t>(length));
    b.text(type).bytes(data);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    return b.u32be(static_cast<std::uint32_t>(crc)).b;
}

// zlib data that inflates to `mib` MiB of zeros.
Bytes Bomb(unsigned mib)
{
    z_stream z{};
    deflateInit(&z, 9);
    const Bytes zeros(1 << 20, 0);
    Bytes out(1 << 20);
    Bytes all;
    for (unsigned i = 0; i <= mib; ++i) {
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = i < mib ? static_cast<uInt>(zeros.size()) : 0;
        do {
            z.next_out = out.data(), z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, i < mib ? Z_NO_FLUSH : Z_FINISH);
            all.insert(all.end(), out.data(), z.next_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return all;
}

// A 1 x 1 gray PNG of value 0x80 with `before` between IHDR and IDAT and
// `after` between IDAT and IEND.
Bytes Png(const Bytes& before, const Bytes& after = {})
{
    const Bytes row = {0, 0x80};
    Bytes packed(compressBound(row.size()));
    uLongf n = packed.size();
    compress(packed.data(), &n, row.data(), row.size());
    packed.resize(n);
    ByteBuilder b;
    b.u8(0x89).text("PNG\r\n\x1a\n");
    b.bytes(Chunk("IHDR", ByteBuilder().u32be(1).u32be(1).u8(8).u8(0).u8(0).u8(0).u8(0).b));
    b.bytes(before).bytes(Chunk("IDAT", packed)).bytes(after).bytes(Chunk("IEND", {}));
    return b.b;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The peak resident memory in KiB of a child process that runs fn.
long PeakKib(const std::function<void()>& fn)
{
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            fn();
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    return use.ru_maxrss;
}

}  // namespace

// Text, profiles and other ancillary chunks are skipped unread: a length lie
// once had libpng allocate and clear 2 GB, and inflate bombs are never opened.
TEST(Png, HostileChunksCostNothing)
{
    const Bytes bomb = Bomb(64);
    struct Case {
        const char* name;
        Bytes file;
        ErrorCause cause;  // None: converts
    };
    const Case kCases[] = {
        {"tEXt claiming 2 GB", Png(Chunk("tEXt", Text(std::string("Comment\0", 8) + std::string(80, 'x')), 0x7FFFFFF0)),
         ErrorCause::Truncated},
        {"unknown chunk claiming 2 GB", Png(Chunk("abCd", Bytes(80, 1), 0x7FFFFFF0)), ErrorCause::Truncated},
        {"zTXt bomb", Png(Chunk("zTXt", Cat(Text(std::string("Comment\0\0", 9)), bomb))), ErrorCause::None},
        {"iTXt bomb", Png(Chunk("iTXt", Cat(Text(std::string("XML\0\1\0\0\0", 8)), bomb))), ErrorCause::None},
        {"iCCP bomb", Png(Chunk("iCCP", Cat(Text(std::string("icc\0\0", 5)), bomb))), ErrorCause::None},
        {"zTXt bomb after the pixels", Png({}, Chunk("zTXt", Cat(Text(std::string("Comment\0\0", 9)), bomb))),
         ErrorCause::None},
        {"10000 text chunks", Png([] {
             Bytes many;
             for (int i = 0; i < 10000; ++i) many = Cat(std::move(many), Chunk("tEXt", Text(std::string("a\0b", 3))));
             return many;
         }()),
         ErrorCause::None},
    };
    const long baseline = PeakKib([] {});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CauseOf([&] { return LoadPng(c.file); }), c.cause);
        if (c.cause == ErrorCause::None) {
            EXPECT_EQ(LoadPng(c.file).PixelColor(0, 0).R, 0x80);
        }
        EXPECT_LT(PeakKib([&] { LoadPng(c.file); }) - baseline, 64 * 1024);
    }
}

namespace {

// A GIF of a 2-colour global map and one frame of `fw` x `fh` pixels of
// colour 1 on a `sw` x `sh` screen.
Bytes Gif(unsigned sw, unsigned sh, unsigned fw, unsigned fh)
{
    ByteBuilder b;
    b.text("GIF89a").u16(sw).u16(sh).u8(0x80).u8(0).u8(0);
    b.u8(0).u8(0).u8(0).u8(255).u8(255).u8(255);
    b.u8(0x2C).u16(0).u16(0).u16(fw).u16(fh).u8(0);
    // Codes of 3 bits: a clear code (4) before each pixel keeps the size, then
    // the end code (5).
    Bytes codes;
    for (unsigned i = 0; i < fw * fh; ++i) codes.push_back(4), codes.push_back(1);
    codes.push_back(5);
    Bytes data;
    unsigned acc = 0, bits = 0;
    for (auto code : codes) {
        acc |= unsigned{code} << bits, bits += 3;
        for (; bits >= 8; acc >>= 8, bits -= 8) data.push_back(static_cast<std::uint8_t>(acc));
    }
    if (bits) data.push_back(static_cast<std::uint8_t>(acc));
    b.u8(2).u8(static_cast<unsigned>(data.size())).bytes(data).u8(0);
    return b.u8(0x3B).b;
}

}  // namespace

TEST(Gif, EmptyImagesAreRefused)
{
    struct Case {
        const char* name;
        Bytes file;
        ErrorCause cause;
        int width, height;  // when it converts
    };
    const Case kCases[] = {
        {"frame of width 0", Gif(0, 5, 0, 5), ErrorCause::GifEmpty, 0, 0},
        {"frame of height 0", Gif(4, 0, 4, 0), ErrorCause::GifEmpty, 0, 0},
        {"empty frame on a screen", Gif(4, 4, 0, 0), ErrorCause::GifEmpty, 0, 0},
        {"screen of 0 x 0, frame of 3 x 2", Gif(0, 0, 3, 2), ErrorCause::None, 3, 2},
        {"3 x 2", Gif(3, 2, 3, 2), ErrorCause::None, 3, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(CauseOf([&] { return LoadGif(c.file); }), c.cause);
        if (c.cause != ErrorCause::None) continue;
        const TBitmap bmp = LoadGif(c.file);
        EXPECT_EQ(bmp.Width(), c.width);
        EXPECT_EQ(bmp.Height(), c.height);
        EXPECT_EQ(bmp.PixelColor(c.width - 1, c.height - 1).R, 255);
    }
}

// Bytes in memory decode as the same file does, and end early the same way.
TEST(Codecs, MemoryAndFileAgree)
{
    struct Case {
        const char* file;
        TBitmap (*fromFile)(const std::string&);
        TBitmap (*fromMemory)(std::span<const std::uint8_t>);
    };
    const Case kCases[] = {
        {"jpeg-color.jpg", LoadJpegFile, LoadJpeg},   {"jpeg-gray.jpeg", LoadJpegFile, LoadJpeg},
        {"png-palette.png", LoadPngFile, LoadPng},    {"png-interlaced.png", LoadPngFile, LoadPng},
        {"gif-interlaced.gif", LoadGifFile, LoadGif}, {"gif-palette.gif", LoadGifFile, LoadGif},
    };
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string path = (kData / "e2e" / c.file).string();
        const Bytes bytes = ReadFileBytes(path);
        const TBitmap a = c.fromFile(path), b = c.fromMemory(bytes);
        ASSERT_EQ(a.Width(), b.Width());
        ASSERT_EQ(a.Height(), b.Height());
        ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x) ASSERT_EQ(a.PixelColor(x, y), b.PixelColor(x, y)) << x << "," << y;

        const Bytes half(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
        WriteFileBytes(dir.file("half"), std::string(half.begin(), half.end()));
        EXPECT_EQ(CauseOf([&] { return c.fromMemory(half); }), CauseOf([&] { return c.fromFile(dir.file("half")); }));
        EXPECT_NE(CauseOf([&] { return c.fromMemory({}); }), ErrorCause::None);
    }
}
