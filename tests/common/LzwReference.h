// The encoder in its textbook form: a first-child/next-sibling tree over a
// rewindable source, one byte at a time. Slow; the fast encoder must give the
// same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lorvane::test {

// Codes go out MSB first, starting with a 9-bit Clear. After each new entry the width grows once
// freeCode reaches maxCode, up to 12 bits, and a full 12-bit table starts over with Clear.
inline std::vector<std::uint8_t> LzwReference(std::span<const std::uint8_t> src)
{
    // Trie node: child is the code of its first child, sibling the next child of the same parent,
    // and last the byte it appends. Codes 0 to 255 are the one-byte roots.
    struct Entry {
        int child = -1, sibling = -1;
        std::uint8_t last = 0;
    };
    std::vector<Entry> Table(8194);
    unsigned freeCode = 258, nBits = 9, maxCode = 512, bitsOut = 0;
    std::uint32_t OutBuf = 0;
    std::vector<std::uint8_t> out;
    auto InitTable = [&] {
        nBits = 9;
        maxCode = 512;
        for (auto& e : Table) e = Entry{};
        freeCode = 258;
    };
    auto PutCode = [&](unsigned code) {
        bitsOut += nBits;
        // OutBuf keeps pending bits left-aligned. For example, the first Clear (256 at 9 bits)
        // sets bit 31, pushes 0x80 and leaves one bit pending.
        OutBuf |= code << (32 - bitsOut);
        while (bitsOut >= 8) {
            out.push_back(static_cast<std::uint8_t>(OutBuf >> 24));
            OutBuf <<= 8;
            bitsOut -= 8;
        }
    };
    std::size_t pos = 0;
    auto ReadByte = [&](std::uint8_t& c) {
        if (pos >= src.size()) return false;
        c = src[pos++];
        return true;
    };
    InitTable();
    PutCode(256);
    std::uint8_t c = 0;
    if (ReadByte(c)) {
        int cur = c;
        for (;;) {
            std::size_t Start = pos;
            int prefix, node, result;
            for (;;) {
                prefix = cur;
                if (!ReadByte(c)) {
                    PutCode(static_cast<unsigned>(prefix));
                    goto eod;
                }
                node = prefix;
                int k = Table[static_cast<std::size_t>(prefix)].child;
                // Result 2 means the prefix has no children, so the new entry becomes its first
                // child. Result 1 means no sibling held c, so node is the last sibling and the
                // entry is chained after it.
                if (k == -1) {
                    result = 2;
                } else {
                    for (;;) {
                        if (Table[static_cast<std::size_t>(k)].last == c) {
                            result = 0;
                            node = k;
                            break;
                        }
                        node = k;
                        k = Table[static_cast<std::size_t>(k)].sibling;
                        if (k == -1) {
                            result = 1;
                            break;
                        }
                    }
                }
                if (result != 0) break;
                cur = node;
            }
            int link = freeCode >= 8193 ? -1 : static_cast<int>(freeCode);
            if (result == 1) Table[static_cast<std::size_t>(node)].sibling = link;
            else Table[static_cast<std::size_t>(node)].child = link;
            if (freeCode < 8193) {
                Table[freeCode] = Entry{-1, -1, c};
                ++freeCode;
            }
            if (freeCode < maxCode) {
                PutCode(static_cast<unsigned>(prefix));
            } else if (nBits < 12) {
                PutCode(static_cast<unsigned>(prefix));
                ++nBits;
                maxCode *= 2;
            } else {
                PutCode(256);
                InitTable();
                // The pending string is not written. Its first byte, at Start - 1, is read again
                // and matched against the fresh table.
                pos = Start - 1;
                ReadByte(c);
            }
            cur = c;
        }
    }
eod:
    // LzwDecode adds an entry on the final code, which the encoder never does. So when freeCode is
    // one short of maxCode, EOD must already go out one bit wider.
    if (nBits < 12 && freeCode == maxCode - 1) ++nBits;
    PutCode(257);
    nBits = 9;
    // A 9-bit zero pushes out the EOD bits left in OutBuf, padded with zeros.
    PutCode(0);
    return out;
}

}  // namespace lorvane::test
