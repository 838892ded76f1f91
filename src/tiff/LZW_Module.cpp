/*
 * Decodes and encodes TIFF LZW strips; both directions share LastEntry and CodeLength, and each
 * call resets them at its start. DecodeLZW reads codes most significant bit first, with a width
 * that grows as entries are added. It keeps each entry as a prefix code, a length, a last byte and
 * a first byte, so a string is written back to front without a stack. Encode does not use Table.
 * Instead it keeps a hash from (prefix code, byte) to code and ORs each code's bits into a Dest it
 * has zeroed first.
 */
#include "tiff/LZW_Module.h"

#include <algorithm>
#include <vector>

namespace lorvane {

namespace {
// kNone is above any 12-bit code, so it can mark both an entry with no prefix and a decoder that
// has no previous code since the last Clear.
constexpr unsigned kClear = 256, kEnd = 257, kNone = 0xFFFF;
}

// Only the 256 single-byte entries are rewritten. Entries above 257 keep old contents but are
// never read, because DecodeLZW takes no code above LastEntry + 1 and builds that one before
// writing it.
void TLZW::InitTable()
{
    for (unsigned k = 0; k < 256; ++k)
        Table[k] = {static_cast<std::uint16_t>(kNone), 1, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k)};
    LastEntry = 257;
    CodeLength = 9;
}

TLZW::TResult TLZW::DecodeLZW(std::span<const std::uint8_t> Sourse, std::span<std::uint8_t> Dest)
{
    TResult r;
    const std::uint8_t* in = Sourse.data();
    const std::size_t inBits = Sourse.size() * 8;
    std::size_t bitPos = 0;
    std::uint8_t* out = Dest.data();
    const std::size_t outSize = Dest.size();
    std::size_t written = 0;

    auto readCode = [&](unsigned& code) {
        if (bitPos + CodeLength > inBits) return false;
        // Up to 12 bits starting anywhere in a byte span at most 3 bytes.
        std::uint32_t window = 0;
        const std::size_t byte = bitPos >> 3;
        for (std::size_t k = 0; k < 3; ++k)
            window = (window << 8) | (byte + k < Sourse.size() ? in[byte + k] : 0u);
        // The three bytes at bitPos form a 24-bit window, and the code is cut out of its high end.
        // Example: bitPos 13 with 9 bits gives byte 1 and offset 5, so the shift is 24 - 5 - 9 =
        // 10.
        code = (window >> (24 - (bitPos & 7) - CodeLength)) & ((1u << CodeLength) - 1);
        bitPos += CodeLength;
        return true;
    };
    // Writes a string from its last byte back to its first; what would land
    // beyond Dest is not written.
    auto writeString = [&](unsigned code) {
        const std::size_t len = Table[code].length;
        // The prefix chain is followed from the code back to its single byte, so index i lands at
        // written + len - 1 - i. For a string "ABC" of length 3, C goes to +2, B to +1 and A to
        // +0.
        for (unsigned k = code, i = 0; i < len; k = Table[k].prefix, ++i) {
            const std::size_t at = written + len - 1 - i;
            if (at < outSize) out[at] = Table[k].suffix;
        }
        // written advances by the whole length even when the tail was cut off at Dest's end, so it
        // can exceed outSize; the result is clamped before returning.
        written += len;
    };
    // The decoder adds each entry one code later than Encode does, so its width steps at 510, 1022
    // and 2046 where Encode's steps at 511, 1023 and 2047. A table past entry 4095 is reported as
    // damaged.
    auto addEntry = [&](unsigned prefix, std::uint8_t suffix) {
        if (LastEntry >= 4095) return false;
        const unsigned n = ++LastEntry;
        // The new string is the prefix's string plus one byte, so it inherits the prefix's first
        // byte and is one longer.
        Table[n] = {static_cast<std::uint16_t>(prefix), static_cast<std::uint16_t>(Table[prefix].length + 1), suffix,
                    Table[prefix].first};
        // Early change: the code after the one that adds entry 510 has 10 bits.
        if (n == 510 || n == 1022 || n == 2046) ++CodeLength;
        return true;
    };

    InitTable();
    unsigned code;
    // A stream must open with Clear; old-style LSB-first LZW does not.
    if (!readCode(code) || code != kClear) {
        r.damaged = true;
        return r;
    }
    unsigned oldCode = kNone;
    // Decoding stops once Dest is full, when fewer bits remain than one code needs, or at the end
    // code.
    while (written < outSize && readCode(code) && code != kEnd) {
        if (code == kClear) {
            InitTable();
            oldCode = kNone;
            continue;
        }
        // The first code after a Clear has no previous string to extend, so it must be a literal
        // byte.
        if (oldCode == kNone) {
            if (code > 255) {
                r.damaged = true;
                break;
            }
            writeString(code);
        } else if (code <= LastEntry) {
            writeString(code);
            if (!addEntry(oldCode, Table[code].first)) {
                r.damaged = true;
                break;
            }
        } else if (code == LastEntry + 1) {
            if (!addEntry(oldCode, Table[oldCode].first)) {
                r.damaged = true;
                break;
            }
            writeString(code);
        } else {
            r.damaged = true;
            break;
        }
        oldCode = code;
    }
    // This reports only what landed in Dest.
    r.written = written < outSize ? written : outSize;
    return r;
}

std::size_t TLZW::MaxEncodedSize(std::size_t sourceBytes)
{
    // At most one code of 12 bits per byte, a Clear for every 3836 codes, and
    // the first Clear, the last code and the end code.
    return sourceBytes * 3 / 2 + sourceBytes / 2048 + 16;
}

std::size_t TLZW::EncodeLZW(std::span<const std::uint8_t> Sourse, std::span<std::uint8_t> Dest)
{
    return Encode(Sourse, Dest, 0xFF);
}

std::size_t TLZW::SmoothEncodeLZW(std::span<const std::uint8_t> Sourse, std::span<std::uint8_t> Dest, int SmoothRange)
{
    // SmoothRange is clamped to 0..4, and the shifted mask is cut to 8 bits. For example, 2 gives
    // 0xFF << 2 = 0x3FC, which becomes 0xFC and clears the low two bits of every byte.
    const int range = SmoothRange < 0 ? 0 : SmoothRange > 4 ? 4 : SmoothRange;
    return Encode(Sourse, Dest, static_cast<std::uint8_t>(0xFF << range));
}

std::size_t TLZW::Encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint8_t keep)
{
    // (prefix << 8 | byte) -> code, open addressing; cleared with the table.
    constexpr unsigned kSlots = 8192;
    std::vector<std::uint32_t> slots(kSlots, 0);
    std::vector<std::uint16_t> used;
    std::size_t bits = 0;
    // Each code is written at the width current when put is called, most significant bit first,
    // into bytes Dest zeroed beforehand.
    auto put = [&](unsigned code) {
        for (int b = static_cast<int>(CodeLength) - 1; b >= 0; --b, ++bits)
            if ((code >> b) & 1) dst[bits >> 3] |= static_cast<std::uint8_t>(0x80 >> (bits & 7));
    };
    auto clear = [&] {
        for (auto s : used) slots[s] = 0;
        used.clear();
        LastEntry = 257;
        CodeLength = 9;
    };
    std::fill(dst.begin(), dst.end(), std::uint8_t{0});
    clear();
    put(kClear);
    int omega = -1;
    for (std::uint8_t raw : src) {
        const unsigned c = raw & keep;
        if (omega < 0) {
            omega = static_cast<int>(c);
            continue;
        }
        // omega is below 4096, so the key fits in 20 bits and key << 12 | code fits in 32.
        const std::uint32_t key = (static_cast<std::uint32_t>(omega) << 8) | c;
        // A multiplicative hash keeps the top 13 bits, one of the 8192 slots. Collisions probe
        // linearly, and since each Clear leaves fewer than 3840 entries the probe always finds a
        // free slot.
        unsigned h = (key * 2654435761u) >> 19;
        std::uint32_t s;
        while ((s = slots[h]) != 0 && (s >> 12) != key) h = (h + 1) & (kSlots - 1);
        // The string plus c is already in the table, so it is extended without output.
        if (s != 0) {
            omega = static_cast<int>(s & 0xFFF);
            continue;
        }
        put(static_cast<unsigned>(omega));
        const unsigned n = ++LastEntry;
        // A stored slot is never 0, because codes start at 258; 0 therefore marks an empty slot.
        slots[h] = (key << 12) | n;
        used.push_back(static_cast<std::uint16_t>(h));
        omega = static_cast<int>(c);
        if (n == 511 || n == 1023 || n == 2047) ++CodeLength;
        // Clear is put at the current 12-bit width before clear() drops the width back to 9,
        // matching the width the decoder is reading at.
        if (n == 4093) {
            put(kClear);
            clear();
        }
    }
    if (omega >= 0) put(static_cast<unsigned>(omega));
    put(kEnd);
    // Whole bytes used plus one. An empty source writes Clear and End, 9 + 9 = 18 bits, which
    // gives 18 / 8 + 1 = 3 bytes.
    return bits / 8 + 1;
}

}  // namespace lorvane
