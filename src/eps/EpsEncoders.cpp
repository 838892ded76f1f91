#include <algorithm>
#include <cstring>

#include "eps/Eps.h"

namespace lorvane {

std::string Ascii85Group(const std::uint8_t bytes[4], int Count)
{
    if (Count == 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0) return "z";
    std::uint32_t v = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                      (std::uint32_t{bytes[2]} << 8) | bytes[3];
    char text[5];
    for (int i = 4; i >= 0; --i) {
        text[i] = static_cast<char>(v % 85 + 33);
        v /= 85;
    }
    return std::string(text, static_cast<std::size_t>(Count == 4 ? 5 : std::clamp(Count, 0, 3) + 1));
}

namespace {

inline unsigned SlotOf(std::uint32_t key, unsigned bits)
{
    return (key * 2654435761u) >> (32 - bits);
}

}  // namespace

TLzwCompress::TLzwCompress(TByteSink* sink)
    : sink_(sink), slots_(std::size_t{1} << kSlotBits)
{
    out_.reserve(1 << 16);
    InitTable();
}

void TLzwCompress::InitTable()
{
    nBits = 9;
    maxCode = 512;
    freeCode = kFirstFree;
    std::fill(slots_.begin(), slots_.end(), 0u);
}

void TLzwCompress::FlushOut()
{
    if (out_.empty()) return;
    if (sink_) sink_->Put(out_.data(), out_.size());
    else data_.insert(data_.end(), out_.begin(), out_.end());
    out_.clear();
}

void TLzwCompress::PutCode(unsigned code)
{
    bitsOut += nBits;
    OutBuf |= static_cast<std::uint32_t>(code) << (32 - bitsOut);
    while (bitsOut >= 8) {
        out_.push_back(static_cast<std::uint8_t>(OutBuf >> 24));
        OutBuf <<= 8;
        bitsOut -= 8;
    }
    if (out_.size() >= (1 << 16) - 4) FlushOut();
}

bool TLzwCompress::LzwCompress(std::span<const std::uint8_t> sSrc)
{
    Begin();
    Write(sSrc.data(), sSrc.size());
    End();
    return true;
}

void TLzwCompress::Begin()
{
    InitTable();
    bitsOut = 0;
    OutBuf = 0;
    cur_ = -1;
    replay_.clear();
    PutCode(kClear);
}

// Encodes until the input ends or a reset happens; returns the bytes used.
// A reset leaves the string that lost its code in replay_, to be encoded
// again from its first byte with the fresh table.
std::size_t TLzwCompress::EncodeRun(const std::uint8_t* data, std::size_t n)
{
    std::size_t i = 0;
    if (cur_ < 0) {
        if (n == 0) return 0;
        cur_ = data[i++];
    }
    const unsigned mask = (1u << kSlotBits) - 1;
    std::uint32_t* slots = slots_.data();
    unsigned cur = static_cast<unsigned>(cur_);
    while (i < n) {
        const unsigned c = data[i++];
        const std::uint32_t key = (cur << 8) | c;
        unsigned h = SlotOf(key, kSlotBits);
        std::uint32_t s;
        while ((s = slots[h]) != 0 && (s >> 12) != key) h = (h + 1) & mask;
        if (s != 0) {
            cur = s & 0xFFF;
            continue;
        }
        slots[h] = (key << 12) | freeCode;
        prefixOf_[freeCode] = static_cast<std::uint16_t>(cur);
        byteOf_[freeCode] = static_cast<std::uint8_t>(c);
        ++freeCode;
        if (freeCode < maxCode) {
            PutCode(cur);
        } else if (nBits < 12) {
            PutCode(cur);
            ++nBits;
            maxCode *= 2;
        } else {
            // Entry 4095 was just assigned: a Clear goes out in place of cur.
            PutCode(kClear);
            std::vector<std::uint8_t> again;
            for (unsigned k = cur; ; k = prefixOf_[k]) {
                if (k < 256) {
                    again.push_back(static_cast<std::uint8_t>(k));
                    break;
                }
                again.push_back(byteOf_[k]);
            }
            std::reverse(again.begin(), again.end());
            again.push_back(static_cast<std::uint8_t>(c));
            InitTable();
            replay_ = std::move(again);
            cur_ = -1;
            return i;
        }
        cur = c;
    }
    cur_ = static_cast<int>(cur);
    return i;
}

void TLzwCompress::DrainReplay()
{
    while (!replay_.empty()) {
        std::vector<std::uint8_t> r;
        r.swap(replay_);
        std::size_t j = EncodeRun(r.data(), r.size());
        while (j < r.size() && replay_.empty()) j += EncodeRun(r.data() + j, r.size() - j);
        if (!replay_.empty()) replay_.insert(replay_.end(), r.begin() + static_cast<std::ptrdiff_t>(j), r.end());
    }
}

void TLzwCompress::Write(const std::uint8_t* data, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        i += EncodeRun(data + i, n - i);
        DrainReplay();
    }
}

void TLzwCompress::End()
{
    if (cur_ >= 0) PutCode(static_cast<unsigned>(cur_));
    cur_ = -1;
    // The decoder adds one entry more than we did (for the last code) and may
    // widen for the EOD code.
    if (nBits < 12 && freeCode == maxCode - 1) ++nBits;
    PutCode(kEod);
    nBits = 9;
    PutCode(0);
    bitsOut = 0;
    OutBuf = 0;
    FlushOut();
}

}  // namespace lorvane
