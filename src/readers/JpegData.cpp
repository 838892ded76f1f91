#include "readers/JpegData.h"

#include <cstring>

#include "support/Error.h"
#include "support/Limits.h"
#include "support/Stream.h"

namespace lorvane {

namespace {

// Markers (ITU T.81, table B.1).
enum : std::uint8_t {
    kSof0 = 0xC0,   // baseline
    kSof1 = 0xC1,   // extended sequential, Huffman
    kSof2 = 0xC2,   // progressive, Huffman
    kDht = 0xC4,
    kRst0 = 0xD0,
    kRst7 = 0xD7,
    kSoi = 0xD8,
    kEoi = 0xD9,
    kSos = 0xDA,
    kApp0 = 0xE0,
    kApp14 = 0xEE,
    kApp15 = 0xEF,
    kCom = 0xFE,
};

struct Frame {
    int width = 0, height = 0, components = 0;
    std::uint8_t ids[4] = {};
    bool progressive = false;
};

// A frame header (B.2.2): precision, height, width, components with their
// identifiers and sampling.
bool ReadFrame(ByteReader& r, std::uint8_t marker, Frame& f)
{
    if (marker != kSof0 && marker != kSof1 && marker != kSof2) return false;  // arithmetic, lossless, hierarchical
    if (r.u8() != 8) return false;
    f.height = r.u8() << 8;
    f.height |= r.u8();
    f.width = r.u8() << 8;
    f.width |= r.u8();
    f.components = r.u8();
    if (f.width == 0 || f.height == 0) return false;  // height given later by DNL
    if (f.components != 1 && f.components != 3 && f.components != 4) return false;
    for (int c = 0; c < f.components; ++c) {
        f.ids[c] = r.u8();
        r.take(2);
    }
    f.progressive = marker == kSof2;
    return true;
}

// Skips entropy-coded data up to the next marker that is not a restart;
// returns that marker with the cursor past it, or 0 at the end of the data.
std::uint8_t NextMarker(std::span<const std::uint8_t> file, std::size_t& at)
{
    while (at + 1 < file.size()) {
        const void* ff = std::memchr(file.data() + at, 0xFF, file.size() - at - 1);
        if (!ff) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - file.data());
        const std::uint8_t m = file[at + 1];
        if (m == 0x00 || m == 0xFF || (m >= kRst0 && m <= kRst7)) {
            at += m == 0xFF ? 1 : 2;  // stuffed byte, fill byte, restart
            continue;
        }
        at += 2;
        return m;
    }
    return 0;
}

}  // namespace

std::optional<TJpegData> ReadJpegData(std::span<const std::uint8_t> file)
{
    try {
        ByteReader r(file);
        if (r.u8() != 0xFF || r.u8() != kSoi) return std::nullopt;
        TJpegData out;
        out.bytes.reserve(file.size());
        const auto append = [&](std::size_t from, std::size_t to) {
            out.bytes.insert(out.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(from),
                             file.begin() + static_cast<std::ptrdiff_t>(to));
        };
        append(0, 2);
        Frame frame;
        bool haveFrame = false, jfif = false, adobe = false, sawScan = false;
        int adobeTransform = -1;
        for (;;) {
            std::uint8_t marker;
            if (sawScan) {
                // Entropy-coded data runs up to the next marker.
                std::size_t at = r.position();
                marker = NextMarker(file, at);
                if (marker == 0) return std::nullopt;  // cut short: no end of image
                append(r.position(), at - 2);
                r.seek(at);
            } else {
                if (r.u8() != 0xFF) return std::nullopt;
                do marker = r.u8();
                while (marker == 0xFF);  // fill bytes
            }
            if (marker == kEoi) {
                if (!haveFrame || !sawScan) return std::nullopt;
                out.bytes.insert(out.bytes.end(), {0xFF, kEoi});
                break;
            }
            const std::size_t start = r.position() - 2;
            const std::size_t length = r.u16be();
            if (length < 2) return std::nullopt;
            ByteReader segment(r.take(length - 2));
            const bool app = marker >= kApp0 && marker <= kApp15;
            const auto tagged = [&](const char* tag, std::size_t n) {
                return segment.remaining() >= n && std::memcmp(segment.rest().data(), tag, n) == 0;
            };
            if (marker >= 0xC0 && marker <= 0xCF && marker != kDht && marker != 0xC8 && marker != 0xCC) {
                if (haveFrame || !ReadFrame(segment, marker, frame)) return std::nullopt;
                haveFrame = true;
            } else if (marker == kSos) {
                if (!haveFrame) return std::nullopt;
                sawScan = true;
            } else if (marker == kApp0 && tagged("JFIF", 5)) {
                jfif = true;
            } else if (marker == kApp14 && tagged("Adobe", 5) && segment.remaining() >= 12) {
                adobe = true;
                adobeTransform = segment.rest()[11];
            } else if (marker == 0xC8 || marker == 0xCC || (marker >= 0xF0 && marker <= 0xFD) || marker < 0xC0) {
                return std::nullopt;  // arithmetic conditioning, extensions, reserved
            }
            // Metadata a decoder skips (Exif, ICC, XMP, thumbnails, comments)
            // only makes the document larger; the JFIF and Adobe segments stay.
            if (!(app && marker != kApp0 && marker != kApp14) && marker != kCom) append(start, r.position());
        }
        CheckImageSize(static_cast<std::uint64_t>(frame.width), static_cast<std::uint64_t>(frame.height));
        out.width = frame.width;
        out.height = frame.height;
        out.components = frame.components;
        out.progressive = frame.progressive;
        if (frame.components == 3) {
            // How libjpeg tells the colours apart: Adobe's transform flag,
            // else JFIF is YCbCr, else components named R, G, B are RGB.
            if (adobe) out.colorTransform = adobeTransform == 0 ? 0 : 1;
            else if (jfif) out.colorTransform = 1;
            else out.colorTransform = frame.ids[0] == 'R' && frame.ids[1] == 'G' && frame.ids[2] == 'B' ? 0 : 1;
        } else if (frame.components == 4) {
            if (!adobe) return std::nullopt;
            out.colorTransform = adobeTransform == 2 ? 1 : 0;
            out.invertedCmyk = true;
        }
        return out;
    } catch (const EngineError&) {
        return std::nullopt;  // truncated segments, a picture over the limits
    }
}

}  // namespace lorvane
