// Building binary fixtures inline.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace lorvane::test {

using Bytes = std::vector<std::uint8_t>;

// Each method appends to b and returns *this, so calls chain and b holds the finished bytes.
struct ByteBuilder {
    Bytes b;
    ByteBuilder& u8(unsigned v)
    {
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // Little-endian, low byte first: 0x1234 gives 34 12. Bits above 16 are dropped by the uint8
    // cast in u8.
    ByteBuilder& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    ByteBuilder& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // Big-endian, high byte first: 0x1234 gives 12 34.
    ByteBuilder& u16be(unsigned v) { return u8(v >> 8).u8(v & 0xFF); }
    ByteBuilder& u32be(std::uint32_t v) { return u16be(v >> 16).u16be(v & 0xFFFF); }
    ByteBuilder& bytes(const Bytes& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // Appends n copies of the low byte of v.
    ByteBuilder& fill(std::size_t n, unsigned v)
    {
        b.insert(b.end(), n, static_cast<std::uint8_t>(v));
        return *this;
    }
    ByteBuilder& text(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

}  // namespace lorvane::test
