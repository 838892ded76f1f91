#include <gtest/gtest.h>

#include <random>

#include "common/LzwDecode.h"
#include "common/LzwReference.h"
#include "eps/Eps.h"

using namespace lorvane;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Encode(const Bytes& src)
{
    TLzwCompress lzw;
    lzw.LzwCompress(src);
    return lzw.Data();
}

Bytes Ramp(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
}

Bytes Random(std::size_t n, unsigned seed, unsigned range = 256)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng() % range);
    return b;
}

// Smooth rows with a little noise: strings of a few bytes, resets every few
// thousand codes, as on photographs.
Bytes PhotoLike(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>((i / 7 + (i % 3000) / 50) % 256 + rng() % 3);
    return b;
}

}  // namespace

TEST(Ascii85Group, Groups)
{
    struct Case {
        const char* name;
        std::uint8_t bytes[4];
        int count;
        const char* text;
    };
    const Case kCases[] = {
        {"four zeros", {0, 0, 0, 0}, 4, "z"},
        {"two zeros", {0, 0, 0, 0}, 2, "!!!"},
        {"one FF", {0xFF, 0, 0, 0}, 1, "rr"},
        {"three zeros", {0, 0, 0, 0}, 3, "!!!!"},
        {"not all zero", {0, 0, 0, 1}, 4, "!!!!\""},
        {"all FF", {0xFF, 0xFF, 0xFF, 0xFF}, 4, "s8W-!"},
        {"Man ", {'M', 'a', 'n', ' '}, 4, "9jqo^"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ascii85Group(c.bytes, c.count), c.text);
    }
}

TEST(LzwCompress, KnownStreams)
{
    EXPECT_EQ(Encode({}), (Bytes{0x80, 0x40, 0x40}));
    EXPECT_EQ(Encode({0x41}), (Bytes{0x80, 0x10, 0x60, 0x20}));
}

// N bytes whose adjacent pairs are all new give N data codes; the EOD code is
// widened exactly when the decoder's table reaches 511 entries.
TEST(LzwCompress, EodWidthFollowsDecoder)
{
    struct Case {
        std::size_t codes;
        int eodWidth;
    };
    for (Case c : {Case{253, 9}, Case{254, 10}, Case{765, 10}, Case{766, 11}, Case{1789, 11},
                   Case{1790, 12}}) {
        SCOPED_TRACE(c.codes);
        Bytes src(c.codes);
        // Pairs (i, i+1 mod 256) with a step that changes every lap keep pairs distinct.
        for (std::size_t i = 0; i < c.codes; ++i)
            src[i] = static_cast<std::uint8_t>((i % 256) * (2 * (i / 256) + 1));
        auto out = Encode(src);
        auto dec = test::LzwDecode(out);
        ASSERT_TRUE(dec);
        ASSERT_TRUE(dec->sawEod);
        EXPECT_EQ(dec->bytes, src);
        EXPECT_EQ(dec->codeWidths.size(), c.codes + 2);  // Clear, data, EOD
        EXPECT_EQ(dec->codeWidths.back(), c.eodWidth);
        EXPECT_EQ(out, test::LzwReference(src));
    }
}

TEST(LzwCompress, TableResetsAfter3837Codes)
{
    Bytes src = Random(40000, 7);
    auto dec = test::LzwDecode(Encode(src));
    ASSERT_TRUE(dec);
    EXPECT_EQ(dec->bytes, src);
    ASSERT_GE(dec->clearWidths.size(), 2u);
    EXPECT_EQ(dec->clearWidths[0], 9);
    EXPECT_EQ(dec->clearWidths[1], 12);
    // Codes between the first two Clears.
    std::size_t n = 0;
    for (std::size_t i = 1; dec->codeWidths[i] != 12 || n < 3837; ++i) ++n;
    EXPECT_EQ(n, 3837u);
}

// The streaming encoder, fed in any chunking, writes the designed encoder's
// bytes, including the string re-encoded after each reset.
TEST(LzwCompress, MatchesDesignedEncoder)
{
    struct Case {
        const char* name;
        Bytes src;
    };
    const Case kCases[] = {
        {"random", Random(300000, 1)},
        {"few symbols", Random(300000, 2, 4)},
        {"photo-like", PhotoLike(500000, 3)},
        {"one long run", Bytes(3000000, 0x55)},
        {"two symbols", Random(200000, 4, 2)},
        {"ramp", Ramp(100000)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes expected = test::LzwReference(c.src);
        EXPECT_EQ(Encode(c.src), expected);
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            SCOPED_TRACE(chunk);
            TLzwCompress lzw;
            lzw.Begin();
            for (std::size_t i = 0; i < c.src.size(); i += chunk)
                lzw.Write(c.src.data() + i, std::min(chunk, c.src.size() - i));
            lzw.End();
            EXPECT_EQ(lzw.Data(), expected);
        }
        auto dec = test::LzwDecode(expected);
        ASSERT_TRUE(dec);
        EXPECT_EQ(dec->bytes, c.src);
    }
}
