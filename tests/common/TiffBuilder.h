// Small TIFF files built entry by entry, in either byte order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/Bytes.h"

namespace lorvane::test {

// Lays out a TIFF as an 8-byte header, then every block passed to data() back to back, then one
// directory of the entries sorted by tag, then the values too long to sit inline; build() works
// out every offset from the sizes of these parts.
class TiffBuilder {
public:
    // The flag picks the byte order of every multi-byte field, including the "MM" or "II" mark
    // written by build().
    explicit TiffBuilder(bool bigEndian = false) : big_(bigEndian) {}

    // An entry whose values are stored inline when they fit, else after the data.
    TiffBuilder& tag(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values)
    {
        // Entries keep the order they were added in; build() sorts them.
        entries_.push_back({tag, type, std::move(values)});
        return *this;
    }
    TiffBuilder& shortTag(std::uint16_t t, std::uint32_t v) { return tag(t, 3, {v}); }
    TiffBuilder& longTag(std::uint16_t t, std::uint32_t v) { return tag(t, 4, {v}); }
    // Image data placed right after the header; returns its offset.
    std::uint32_t data(const Bytes& bytes)
    {
        // The header takes 8 bytes and blocks follow one another, so the first call returns 8, and
        // a second call after a 10-byte block returns 18.
        std::uint32_t at = 8 + static_cast<std::uint32_t>(data_.size());
        data_.insert(data_.end(), bytes.begin(), bytes.end());
        return at;
    }

    Bytes build() const
    {
        std::vector<Entry> sorted = entries_;
        // A stable sort keeps entries that share a tag in the order they were added.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        const std::uint32_t dir = 8 + static_cast<std::uint32_t>(data_.size());
        // Overflow values start after the directory: its 2-byte count, 12 bytes per entry and the
        // 4-byte next-directory offset; with no data and 3 entries that is 8 + 2 + 36 + 4 = 50.
        std::uint32_t extra = dir + 2 + 12 * static_cast<std::uint32_t>(sorted.size()) + 4;
        Bytes head, entries, more;
        // Written with order off, so 0x4949 always becomes the bytes "II" whatever the byte order.
        put16(head, big_ ? 0x4D4D : 0x4949, false);
        put16(head, 42);
        put32(head, dir);
        put16(entries, static_cast<std::uint32_t>(sorted.size()));
        for (const auto& e : sorted) {
            // Type 3 takes 2 bytes a value and type 1 takes 1; every other type is written as 4
            // bytes a value.
            const unsigned w = e.type == 3 ? 2 : e.type == 1 ? 1 : 4;
            put16(entries, e.tag);
            put16(entries, e.type);
            put32(entries, static_cast<std::uint32_t>(e.values.size()));
            Bytes values;
            for (auto v : e.values) w == 1 ? values.push_back(static_cast<std::uint8_t>(v)) : w == 2 ? put16(values, v) : put32(values, v);
            // Values that fit in 4 bytes go into the entry itself, left-aligned and padded with
            // zeros.
            if (values.size() <= 4) {
                values.resize(4, 0);
                entries.insert(entries.end(), values.begin(), values.end());
            } else {
                put32(entries, extra + static_cast<std::uint32_t>(more.size()));
                more.insert(more.end(), values.begin(), values.end());
            }
        }
        // A next-directory offset of 0 ends the file after this one directory.
        put32(entries, 0);
        Bytes out = head;
        out.insert(out.end(), data_.begin(), data_.end());
        out.insert(out.end(), entries.begin(), entries.end());
        out.insert(out.end(), more.begin(), more.end());
        return out;
    }

private:
    struct Entry {
        std::uint16_t tag, type;
        std::vector<std::uint32_t> values;
    };
    // With order false the value is always written low byte first; only the byte-order mark uses
    // this.
    void put16(Bytes& b, std::uint32_t v, bool order = true) const
    {
        if (order && big_) b.push_back(static_cast<std::uint8_t>(v >> 8)), b.push_back(static_cast<std::uint8_t>(v));
        else b.push_back(static_cast<std::uint8_t>(v)), b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // Splits the value into two 16-bit halves; big-endian writes the high half first.
    void put32(Bytes& b, std::uint32_t v) const
    {
        if (big_) put16(b, v >> 16), put16(b, v & 0xFFFF);
        else put16(b, v & 0xFFFF), put16(b, v >> 16);
    }
    bool big_;
    Bytes data_;
    std::vector<Entry> entries_;
};

}  // namespace lorvane::test
