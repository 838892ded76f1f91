/*
 * Tests ByteReader, ByteWriter and the MO catalog parser. ByteReader reads multi-byte integers in
 * the order given at construction or later through setOrder, while the le and be variants use a
 * fixed order; any read, skip or seek past the end throws an EngineError with cause Truncated.
 * ByteWriter appends fields in its order, and its buffer can be copied to a stream. CauseOf
 * reduces a thrown error to its cause so that table rows can compare values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "support/Catalog.h"
#include "support/Error.h"
#include "support/Stream.h"

using namespace lorvane;
using namespace lorvane::test;

namespace {

// Returns the cause of an EngineError thrown by f, or None if f completes; any other exception
// type passes through and fails the test.
ErrorCause CauseOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EngineError& e) {
        return e.cause();
    }
    return ErrorCause::None;
}

}  // namespace

TEST(ByteReader, ReadsInItsOrderAndTheFixedOnes)
{
    const Bytes bytes = {0x12, 0x34, 0x56, 0x78};
    struct Case {
        const char* name;
        ByteOrder order;
        std::uint16_t u16;
        std::uint32_t u32;
    };
    const Case kCases[] = {
        {"little", ByteOrder::Little, 0x3412, 0x78563412},
        {"big", ByteOrder::Big, 0x1234, 0x12345678},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ByteReader in(bytes, c.order);
        // The bytes 12 34 read as 0x3412 in little order and 0x1234 in big order.
        EXPECT_EQ(in.u16(), c.u16);
        in.seek(0);
        EXPECT_EQ(in.u32(), c.u32);
        EXPECT_EQ(in.remaining(), 0u);
        // The fixed reads do not follow the cursor's order.
        in.seek(0);
        EXPECT_EQ(in.u16le(), 0x3412);
        // u16le has consumed 12 34, so u16be reads 56 78 as 0x5678: the fixed reads move the
        // cursor like the others.
        EXPECT_EQ(in.u16be(), 0x5678);
        in.seek(0);
        EXPECT_EQ(in.u32le(), 0x78563412u);
        in.seek(0);
        EXPECT_EQ(in.u32be(), 0x12345678u);
    }
    // An order set after reading a header applies to what follows.
    const Bytes header = {'M', 'M', 0x00, 0x2A};
    ByteReader in(header);
    // Skipping "MM" and then setting big order makes 00 2A read as 42.
    in.skip(2);
    in.setOrder(ByteOrder::Big);
    EXPECT_EQ(in.u16(), 42);
}

TEST(ByteReader, NothingIsReadPastTheEnd)
{
    const Bytes three = {1, 2, 3};
    struct Case {
        const char* name;
        std::function<void(ByteReader&)> read;
    };
    // The reader holds 3 bytes: seeking to 4 fails even without a read, and u8 at position 3,
    // exactly the end, fails although seek(3) itself is allowed.
    const Case kCases[] = {
        {"u32 of 3", [](ByteReader& r) { r.u32(); }},
        {"u32be of 3", [](ByteReader& r) { r.u32be(); }},
        {"u16 after 2", [](ByteReader& r) { r.skip(2), r.u16(); }},
        {"take 4", [](ByteReader& r) { r.take(4); }},
        {"skip 4", [](ByteReader& r) { r.skip(4); }},
        {"seek 4", [](ByteReader& r) { r.seek(4); }},
        {"u8 at the end", [](ByteReader& r) { r.seek(3), r.u8(); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new reader, so no row starts at a position another row has moved.
        ByteReader in(three, ByteOrder::Big);
        EXPECT_EQ(CauseOf([&] { c.read(in); }), ErrorCause::Truncated);
    }
}

TEST(ByteWriter, WritesFieldsInItsOrder)
{
    struct Case {
        const char* name;
        ByteOrder order;
        Bytes expected;
    };
    const Case kCases[] = {
        {"little", ByteOrder::Little, {0xAB, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 9, 8, 0, 0}},
        {"big", ByteOrder::Big, {0xAB, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 9, 8, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ByteWriter w(c.order);
        w.u8(0xAB), w.u16(0x1234), w.u32(0x12345678), w.bytes(Bytes{9, 8}), w.zeros(2);
        EXPECT_EQ(Bytes(w.data().begin(), w.data().end()), c.expected);
        TMemoryOutStream out;
        // writeTo copies to the stream the same bytes that data() returns.
        w.writeTo(out);
        EXPECT_EQ(out.Bytes(), c.expected);
    }
}

// A catalog is read in the byte order of the machine that wrote it.
TEST(Catalogs, EitherByteOrder)
{
    // Builds a complete two-entry catalog with every header and table word in the chosen order;
    // b.b is the finished buffer.
    auto mo = [](bool big) {
        ByteBuilder b;
        auto u32 = [&](std::uint32_t v) { big ? b.u32be(v) : b.u32(v); };
        // magic, revision, 2 strings, originals at 28, translations at 44, no hash;
    // then each table's (length, offset) pairs, then the strings
        for (std::uint32_t v : {0x950412deu, 0u, 2u, 28u, 44u, 0u, 0u}) u32(v);
        // The header is 7 words (28 bytes) and each table has 2 pairs (16 bytes), so the strings
        // start at 60: the empty string at 60, "Start" at 61 to 65, a zero at 66, and "Los!!" from
        // 67.
        for (std::uint32_t v : {0u, 60u, 5u, 61u}) u32(v);  // "" and "Start"
        for (std::uint32_t v : {0u, 60u, 5u, 67u}) u32(v);  // "" and "Los!!"
        b.u8(0).text("Start").u8(0).text("Los!!").u8(0);
        return b.b;
    };
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big" : "little");
        const auto entries = ParseMoFile(mo(big));
        // Two strings are stored, but the entry with the empty original is not kept, which leaves
        // one entry.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.at("Start"), "Los!!");
    }
}
