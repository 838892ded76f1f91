#include <algorithm>
#include <cstring>
#include <utility>

#include "eps/Ascii85.h"
#include "eps/Eps.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace lorvane {

std::string Ascii85Group(const std::uint8_t bytes[4], int Count)
{
    char text[5];
    return std::string(text, static_cast<std::size_t>(EncodeAscii85Group(bytes, Count, text)));
}

namespace {

constexpr std::size_t kTableBytes = std::size_t{4096} * 256 * sizeof(std::uint16_t);

// 2 MiB looked up at random: one huge page spares the TLB misses.
std::uint16_t* MapTable()
{
#ifdef __linux__
    void* p = mmap(nullptr, kTableBytes * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Keep the 2 MiB-aligned part, give back the rest.
    auto base = reinterpret_cast<std::uintptr_t>(p);
    auto aligned = (base + kTableBytes - 1) & ~(kTableBytes - 1);
    if (aligned > base) munmap(p, aligned - base);
    std::size_t tail = base + kTableBytes * 2 - (aligned + kTableBytes);
    if (tail) munmap(reinterpret_cast<void*>(aligned + kTableBytes), tail);
    madvise(reinterpret_cast<void*>(aligned), kTableBytes, MADV_HUGEPAGE);
    return reinterpret_cast<std::uint16_t*>(aligned);
#else
    return new std::uint16_t[kTableBytes / sizeof(std::uint16_t)]();
#endif
}

void UnmapTable(std::uint16_t* p)
{
#ifdef __linux__
    munmap(p, kTableBytes);
#else
    delete[] p;
#endif
}

// One clean table kept per thread, so a batch of small files does not map
// and zero 2 MiB for each.
struct SpareTable {
    std::uint16_t* table = nullptr;
    ~SpareTable()
    {
        if (table) UnmapTable(table);
    }
};
thread_local SpareTable tSpare;

std::uint16_t* AllocateTable()
{
    if (std::uint16_t* p = std::exchange(tSpare.table, nullptr)) return p;
    return MapTable();
}

}  // namespace

void TLzwCompress::TableDeleter::operator()(std::uint16_t* p) const
{
    if (!tSpare.table) tSpare.table = p;
    else UnmapTable(p);
}

TLzwCompress::TLzwCompress(TByteSink* sink)
    : sink_(sink), next_(AllocateTable())
{
    InitTable();
}

TLzwCompress::~TLzwCompress()
{
    InitTable();  // hands the table back clean
}

void TLzwCompress::InitTable()
{
    for (unsigned k = kFirstFree; k < freeCode; ++k) next_[keyOf_[k]] = 0;
    std::fill_n(seen_, 256, 0);
    nBits = 9;
    maxCode = 512;
    freeCode = kFirstFree;
}

void TLzwCompress::FlushOut()
{
    if (outUsed_ == 0) return;
    if (sink_) sink_->Put(out_.data(), outUsed_);
    else data_.insert(data_.end(), out_.data(), out_.data() + outUsed_);
    outUsed_ = 0;
}

void TLzwCompress::PutCode(unsigned code)
{
    bitsOut += nBits;
    OutBuf |= static_cast<std::uint32_t>(code) << (32 - bitsOut);
    while (bitsOut >= 8) {
        out_[outUsed_++] = static_cast<std::uint8_t>(OutBuf >> 24);
        OutBuf <<= 8;
        bitsOut -= 8;
    }
    if (outUsed_ >= kOutSize - 4) FlushOut();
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
    std::uint16_t* const next = next_.get();
    unsigned cur = static_cast<unsigned>(cur_);
    // Hot state in registers; PutCode's packing inlined.
    unsigned free = freeCode, width = nBits, limit = maxCode, pending = bitsOut;
    std::uint32_t acc = OutBuf;
    std::uint8_t* out = out_.data() + outUsed_;
    std::uint8_t* const outEnd = out_.data() + kOutSize - 4;
    auto sync = [&] {
        freeCode = free, nBits = width, maxCode = limit, bitsOut = pending, OutBuf = acc;
        outUsed_ = static_cast<std::size_t>(out - out_.data());
    };
    // After a miss the next string starts with the byte just read, so its
    // first lookup is loaded one step ahead, off the chain of dependent loads.
    bool rootReady = false;
    unsigned rootCode = 0;
    while (i < n) {
        const unsigned c = data[i++];
        const std::uint32_t key = (cur << 8) | c;
        unsigned code;
        if (rootReady) {
            code = rootCode;
        } else {
            // Most strings that end here have no child with this byte; the
            // filter says so without touching the large table.
            code = ((seen_[cur] >> (c & 63)) & 1) ? next[key] : 0;
        }
        const std::uint32_t aheadKey = (c << 8) | (i < n ? data[i] : 0);
        rootCode = next[aheadKey];
        if (code != 0) {
            cur = code;
            rootReady = false;
            continue;
        }
        seen_[cur] |= std::uint64_t{1} << (c & 63);
        seen_[free] = 0;
        next[key] = static_cast<std::uint16_t>(free);
        if (aheadKey == key) rootCode = free;
        keyOf_[free] = key;
        rootReady = i < n;
        ++free;
        if (free >= limit) {
            if (width == 12) {
                // Entry 4095 was just assigned: a Clear goes out in place of cur.
                sync();
                PutCode(kClear);
                std::vector<std::uint8_t> again;
                for (unsigned k = cur;; k = keyOf_[k] >> 8) {
                    if (k < 256) {
                        again.push_back(static_cast<std::uint8_t>(k));
                        break;
                    }
                    again.push_back(static_cast<std::uint8_t>(keyOf_[k]));
                }
                std::reverse(again.begin(), again.end());
                again.push_back(static_cast<std::uint8_t>(c));
                InitTable();
                replay_ = std::move(again);
                cur_ = -1;
                return i;
            }
        }
        // At most 7 + 12 bits are pending, so one or two whole bytes leave:
        // store both, keep what is complete, without a branch.
        pending += width;
        acc |= cur << (32 - pending);
        out[0] = static_cast<std::uint8_t>(acc >> 24);
        out[1] = static_cast<std::uint8_t>(acc >> 16);
        const unsigned whole = pending >> 3;
        out += whole;
        acc <<= 8 * whole;
        pending &= 7;
        if (free >= limit) {
            ++width;
            limit *= 2;
        }
        if (out >= outEnd) {
            sync();
            FlushOut();
            out = out_.data();
        }
        cur = c;
    }
    sync();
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
