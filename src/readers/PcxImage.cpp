#include "readers/PcxImage.h"

#include <algorithm>
#include <span>
#include <vector>

#include "support/Error.h"
#include "support/Limits.h"
#include "support/OutputFile.h"
#include "support/Stream.h"

namespace lorvane {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteSize = 769;
constexpr std::int32_t kMaxWidth = 4095;
// A byte with its two top bits set starts a run; its low six bits count the
// run, so a run is at most 63 bytes. A single byte of 0xC0 or more must be
// written as a run of one. This reader takes 0xC0 itself, a run of none, as a
// pixel value.
constexpr std::uint8_t kRunMarker = 0xC0;
constexpr std::uint8_t kRunCountMask = 0x3F;
// The window's corners and the bytes per plane line are 16-bit fields.
constexpr int kMaxWrittenSide = 65535;

}  // namespace

void TPCXFile::LoadFromFile(const std::string& Filename)
{
    TFileStream stream(Filename);
    LoadFromStream(stream);
}

// Header, 128 bytes, little-endian:
//   0 id (10)  1 version (5)  2 encoding  3 bits per pixel per plane
//   4 window: left, top, right, bottom (2 each, inclusive)
//  12 horizontal dpi (2)  14 vertical dpi (2)  16 16-colour map (48)
//  64 reserved  65 planes  66 bytes per plane line (2)  68 palette info (2)
//  70 filler (58)
// then the run-length data, then for 1 and 8 bits the 769-byte palette block.
void TPCXFile::LoadFromStream(TStream& Stream)
{
    std::uint8_t raw[kHeaderSize];
    if (Stream.Read(raw, kHeaderSize) != kHeaderSize) throw EngineError(ErrorCause::PcxTooShort);
    ByteReader h(raw);
    TPCXImageHeader& hd = fPCXHeader;
    hd.fID = h.u8();
    hd.fVersion = h.u8();
    hd.fCompressed = h.u8();
    hd.fBitsPerPixel = h.u8();
    hd.fWindow.wLeft = h.u16le();
    hd.fWindow.wTop = h.u16le();
    hd.fWindow.wRight = h.u16le();
    hd.fWindow.wBottom = h.u16le();
    hd.fHorzResolution = h.u16le();
    hd.fVertResolution = h.u16le();
    auto cm = h.take(48);
    std::copy(cm.begin(), cm.end(), hd.fColorMap.begin());
    hd.fReserved = h.u8();
    hd.fPlanes = h.u8();
    hd.fBytesPerLine = h.u16le();
    hd.fPaletteInfo = h.u16le();
    auto filler = h.take(58);
    std::copy(filler.begin(), filler.end(), hd.fFiller.begin());

    if (hd.fID != 10) throw EngineError(ErrorCause::PcxId);
    if (hd.fVersion != 5) throw EngineError(ErrorCause::PcxVersion);
    fWidth = std::int32_t{hd.fWindow.wRight} - hd.fWindow.wLeft + 1;
    if (fWidth < 0) throw EngineError(ErrorCause::PcxWidth);
    fHeight = std::int32_t{hd.fWindow.wBottom} - hd.fWindow.wTop + 1;
    if (fHeight < 0) throw EngineError(ErrorCause::PcxHeight);
    if (fWidth > kMaxWidth) throw EngineError(ErrorCause::PcxTooWide);
    fPixelFormat = static_cast<std::uint8_t>(hd.fPlanes * hd.fBitsPerPixel);
    // Only the real layouts: 1 plane of 1 bit, 1 of 8, 3 of 8. Other products
    // (8 planes of 1 bit) would decode into a wrong picture.
    const bool known = (hd.fPlanes == 1 && (hd.fBitsPerPixel == 1 || hd.fBitsPerPixel == 8)) ||
                       (hd.fPlanes == 3 && hd.fBitsPerPixel == 8);
    if (!known) throw EngineError(ErrorCause::PcxFormat);
    fColorDepth = std::uint32_t{1} << fPixelFormat;

    const std::uint64_t rest = Stream.Remaining();
    if (fPixelFormat == 24) {
        fPCXData.assign(static_cast<std::size_t>(rest), 0);
        Stream.ReadExact(fPCXData.data(), fPCXData.size());
        fHasPalette = false;
        return;
    }
    // 1-bit files of common writers carry no palette block: their two colours
    // are in the header's map.
    if (fPixelFormat == 1) {
        std::uint8_t signature = 0;
        if (rest >= kPaletteSize) {
            const std::uint64_t start = Stream.Position();
            Stream.Seek(start + rest - kPaletteSize);
            Stream.ReadExact(&signature, 1);
            Stream.Seek(start);
        }
        if (signature != 12) {
            fPCXData.assign(static_cast<std::size_t>(rest), 0);
            Stream.ReadExact(fPCXData.data(), fPCXData.size());
            fHasPalette = false;
            return;
        }
    }
    if (rest < kPaletteSize) throw EngineError(ErrorCause::PcxTooShort);
    fPCXData.assign(static_cast<std::size_t>(rest - kPaletteSize), 0);
    Stream.ReadExact(fPCXData.data(), fPCXData.size());
    std::uint8_t block[kPaletteSize];
    Stream.ReadExact(block, kPaletteSize);
    ByteReader p(block);
    fPCXPalette.fSignature = p.u8();
    const auto colors = p.take(fPCXPalette.fPalette.size());
    std::copy(colors.begin(), colors.end(), fPCXPalette.fPalette.begin());
    fHasPalette = true;
    if (fPCXPalette.fSignature != 12) throw EngineError(ErrorCause::PcxPalette);
}

TPixelFormat TPCXImage::PixelFormat() const
{
    switch (fPCXFile.fPixelFormat) {
    case 1: return pf1bit;
    case 8: return pf8bit;
    case 24: return pf24bit;
    default: return pfDevice;
    }
}

void TPCXImage::LoadFromFile(const std::string& Filename)
{
    fPCXFile.LoadFromFile(Filename);
    Convert();
}

void TPCXImage::LoadFromStream(TStream& Stream)
{
    fPCXFile.LoadFromStream(Stream);
    Convert();
}

void TPCXImage::Convert()
{
    const TPCXFile& f = fPCXFile;
    const int W = f.fWidth, H = f.fHeight;
    if (W == 0 || H == 0) throw EngineError(ErrorCause::PcxNoPixels);
    CheckImageSize(static_cast<std::uint64_t>(W), static_cast<std::uint64_t>(H));
    const std::size_t planes = f.fPCXHeader.fPlanes;
    // Bytes the pixels of one plane line occupy, and the stride in the file:
    // writers may pad each plane line (commonly to an even count).
    const std::size_t L = f.fPixelFormat == 1 ? (static_cast<std::size_t>(W) + 7) / 8 : static_cast<std::size_t>(W);
    const std::size_t stride = std::max<std::size_t>(L, f.fPCXHeader.fBytesPerLine);
    const std::size_t lineBytes = stride * planes;
    // A run of two bytes gives at most 63.
    CheckPlausible(std::uint64_t{lineBytes} * static_cast<std::uint64_t>(H), f.fPCXData.size(), 31.5);

    TBitmap bmp(W, H, f.fPixelFormat == 1 ? pf1bit : f.fPixelFormat == 8 ? pf8bit : pf24bit);
    // Colours as R, G, B triples, in the palette block or the header's map.
    auto readColors = [](std::span<const std::uint8_t> triples, std::size_t n) {
        ByteReader in(triples);
        std::vector<TPaletteEntry> colors(n);
        for (auto& c : colors) c.R = in.u8(), c.G = in.u8(), c.B = in.u8();
        return colors;
    };
    if (f.fHasPalette) {
        bmp.Palette() = readColors(f.fPCXPalette.fPalette, f.fPixelFormat == 1 ? 2 : 256);
    } else if (f.fPixelFormat == 1) {
        bmp.Palette() = readColors(f.fPCXHeader.fColorMap, 2);
        if (bmp.Palette()[0] == bmp.Palette()[1]) bmp.Palette() = {{0, 0, 0}, {255, 255, 255}};
    } else {
        bmp.Palette().clear();
    }

    // One index runs through the data from line to line. A run may continue
    // from one plane into the next; one that passes the end of the line fills
    // it and its other repetitions are dropped.
    std::vector<std::uint8_t> line(lineBytes);
    ByteReader data(f.fPCXData);
    for (int y = 0; y < H; ++y) {
        std::size_t filled = 0;
        while (filled < lineBytes) {
            const std::uint8_t b = data.u8();
            if (b > kRunMarker) {
                const std::size_t count = std::min<std::size_t>(b & kRunCountMask, lineBytes - filled);
                std::fill_n(line.data() + filled, count, data.u8());
                filled += count;
            } else {
                line[filled++] = b;
            }
        }
        std::uint8_t* dst = bmp.ScanLine(y);
        if (planes == 1) {
            std::copy_n(line.data(), bmp.RowBytes(), dst);
        } else {
            const std::uint8_t *r = line.data(), *g = r + stride, *b = g + stride;
            for (int x = 0; x < W; ++x, dst += 3) dst[0] = b[x], dst[1] = g[x], dst[2] = r[x];
        }
    }
    if (f.fPixelFormat == 24) fPCXFile.fPCXData.clear();
    fBitmap = std::move(bmp);
}

void TPCXFile::SaveToStream(TOutStream& Stream)
{
    fHasPalette = false;
    ByteWriter h;
    const TPCXImageHeader& hd = fPCXHeader;
    h.u8(hd.fID), h.u8(hd.fVersion), h.u8(hd.fCompressed), h.u8(hd.fBitsPerPixel);
    h.u16(hd.fWindow.wLeft), h.u16(hd.fWindow.wTop), h.u16(hd.fWindow.wRight), h.u16(hd.fWindow.wBottom);
    h.u16(hd.fHorzResolution), h.u16(hd.fVertResolution);
    h.bytes(hd.fColorMap);
    h.u8(hd.fReserved), h.u8(hd.fPlanes);
    h.u16(hd.fBytesPerLine), h.u16(hd.fPaletteInfo);
    h.bytes(hd.fFiller);
    h.writeTo(Stream);
    Stream.PutBytes(fPCXData.data(), std::min<std::size_t>(fCurrentPos, fPCXData.size()));
    if (fPixelFormat == 1 || fPixelFormat == 8) {
        Stream.PutBytes(&fPCXPalette.fSignature, 1);
        Stream.PutBytes(fPCXPalette.fPalette.data(), fPCXPalette.fPalette.size());
        fHasPalette = true;
    }
}

void TPCXFile::SaveToFile(const std::string& Filename)
{
    TOutputFile file(Filename);
    SaveToStream(file);
    file.Commit();
}

namespace {

// One line (one plane line for 24 bits): runs of equal bytes as the marker
// plus the count, then the value; a single byte as itself below the marker.
void EncodeLine(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>& out)
{
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < kRunCountMask && p[i + run] == p[i]) ++run;
        if (run > 1 || p[i] >= kRunMarker) out.push_back(static_cast<std::uint8_t>(kRunMarker + run));
        out.push_back(p[i]);
        i += run;
    }
}

}  // namespace

void TPCXImage::SaveToStream(TOutStream& Stream)
{
    if (fBitmap.Empty()) throw EngineError(ErrorCause::PcxEmptyBitmap);
    const int W = fBitmap.Width(), H = fBitmap.Height();
    if (W > kMaxWrittenSide || H > kMaxWrittenSide) throw EngineError(ErrorCause::ImageSize, std::to_string(W) + " x " + std::to_string(H));
    const TPixelFormat pf = fBitmap.PixelFormat();
    if (pf != pf1bit && pf != pf8bit) fBitmap.SetPixelFormat(pf24bit);
    const bool oneBit = pf == pf1bit, eight = pf == pf8bit;
    TPCXFile& f = fPCXFile;
    f.fPCXHeader = TPCXImageHeader{};
    TPCXImageHeader& hd = f.fPCXHeader;
    hd.fID = 10, hd.fVersion = 5, hd.fCompressed = 1;
    hd.fBitsPerPixel = oneBit ? 1 : 8;
    hd.fWindow = {0, 0, static_cast<std::uint16_t>(W - 1), static_cast<std::uint16_t>(H - 1)};
    hd.fHorzResolution = hd.fVertResolution = 72;
    hd.fPlanes = oneBit || eight ? 1 : 3;
    const std::size_t L = oneBit ? (static_cast<std::size_t>(W) + 7) / 8 : static_cast<std::size_t>(W);
    hd.fBytesPerLine = static_cast<std::uint16_t>(L);
    hd.fPaletteInfo = 1;
    f.fWidth = W, f.fHeight = H;
    f.fPixelFormat = static_cast<std::uint8_t>(hd.fPlanes * hd.fBitsPerPixel);
    f.fColorDepth = std::uint32_t{1} << f.fPixelFormat;

    f.fPCXData.clear();
    f.fPCXData.reserve(L * hd.fPlanes * static_cast<std::size_t>(H) / 2);
    std::vector<std::uint8_t> plane(L);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* row = fBitmap.ScanLine(y);
        if (hd.fPlanes == 1) {
            EncodeLine(row, L, f.fPCXData);
            continue;
        }
        for (int k = 2; k >= 0; --k) {  // red, green, blue planes
            for (std::size_t x = 0; x < L; ++x) plane[x] = row[3 * x + static_cast<std::size_t>(k)];
            EncodeLine(plane.data(), L, f.fPCXData);
        }
    }
    f.fCurrentPos = static_cast<std::uint32_t>(f.fPCXData.size());
    f.fPCXPalette = TPCXPalette{};
    f.fPCXPalette.fSignature = 12;
    const auto& pal = fBitmap.Palette();
    const std::size_t entries = oneBit ? 2 : eight ? 256 : 0;
    for (std::size_t i = 0; i < entries && i < pal.size(); ++i) {
        f.fPCXPalette.fPalette[3 * i] = pal[i].R;
        f.fPCXPalette.fPalette[3 * i + 1] = pal[i].G;
        f.fPCXPalette.fPalette[3 * i + 2] = pal[i].B;
    }
    f.SaveToStream(Stream);
    f.fPCXData.clear();
    f.fPCXData.shrink_to_fit();
}

void TPCXImage::SaveToFile(const std::string& Filename)
{
    if (fBitmap.Empty()) throw EngineError(ErrorCause::PcxEmptyBitmap);
    TOutputFile file(Filename);
    SaveToStream(file);
    file.Commit();
}

}  // namespace lorvane
