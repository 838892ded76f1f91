#include "readers/TargaImage.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "readers/BmpImage.h"
#include "support/Error.h"
#include "support/OutputFile.h"
#include "support/Limits.h"
#include "support/Resources.h"
#include "support/Stream.h"

namespace lorvane {

namespace {

// 5-bit channels of Targa 15/16-bit pixels widen as c * 8 (31 gives 248),
// as this reader always has.
inline std::uint8_t E(unsigned c) { return static_cast<std::uint8_t>(c << 3); }

enum Kind { kMapped, kTrue, kGray };

}  // namespace

TTarga::TTarga() : FBitmap(0, 0, pf32bit), FAlphaChannel(0, 0, pf32bit) {}

void TTarga::LoadFromFile(const std::string& FileName)
{
    TFileStream stream(FileName);
    LoadFromStream(stream);
}

void TTarga::LoadFromResourceName(const TResourceModule& Instance, const std::string& ResName)
{
    TMemoryStream stream(Instance.FindByName(ResName));
    LoadFromStream(stream);
}

void TTarga::LoadFromResourceID(const TResourceModule& Instance, int ResID)
{
    TMemoryStream stream(Instance.FindById(ResID));
    LoadFromStream(stream);
}

void TTarga::Changed()
{
    if (OnChange) OnChange(*this);
}

void TTarga::SetBitmap(const TBitmap& value)
{
    if (&value != &FBitmap) {
        FBitmap = value;
        FBitmap.SetPixelFormat(pf32bit);
    }
    Changed();
}

void TTarga::SetAlphaChannel(const TBitmap& value)
{
    if (&value != &FAlphaChannel) {
        FAlphaChannel = value;
        FAlphaChannel.SetPixelFormat(pf32bit);
    }
    Changed();
}

void TTarga::Assign(const TTarga& Source)
{
    SetBitmap(Source.FBitmap);
    SetAlphaChannel(Source.FAlphaChannel);
}

void TTarga::LoadFromStream(TStream& Stream)
{
    bool rle;
    const int kind = ReadHeader(Stream, rle);
    ReadPixels(Stream, rle, kind);
    Changed();
}

int TTarga::ReadHeader(TStream& Stream, bool& rle)
{
    ReadFields(Stream);
    FID.Text.assign(FID.Length, '\0');
    if (FID.Length) Stream.ReadExact(FID.Text.data(), FID.Length);
    rle = FImageType >= 9;
    const int kind = CheckImageType(rle);
    if (FColorMapType == 1) ReadColorMap(Stream, kind == kMapped);

    if (kind == kMapped) FColorDepth = cd8bit, FIncludeAlphaChannel = false;
    else if (kind == kGray) {
        FTargaType = rle ? ttRLEBlackAndWhiteImage : ttBlackAndWhiteImage;
        FColorDepth = cd8bit, FIncludeAlphaChannel = false;
    } else {
        const unsigned depth = FImageSpec.PixelDepth;
        FColorDepth = depth == 32 ? cd32bit : depth == 24 ? cd24bit : cd16bit;
        FIncludeAlphaChannel = depth == 32;
    }
    return kind;
}

// Header, 18 bytes, little-endian:
//   0 ID length   1 colour-map type   2 image type
//   3 first entry index (2)   5 colour-map length (2)   7 entry size (bits)
//   8 X (2)  10 Y (2)  12 width (2)  14 height (2)  16 pixel depth
//  17 descriptor: bits 0-3 alpha bits, bit 4 right-to-left, bit 5 top-down
// then the image ID, the colour map (map type 1), the pixel data.
void TTarga::ReadFields(TStream& Stream)
{
    std::uint8_t head[18];
    Stream.ReadExact(head, sizeof head);
    ByteReader h(head);
    FID.Length = h.u8();
    FColorMapType = h.u8();
    FImageType = h.u8();
    FColorMapSpec.FirstEntryIndex = h.u16le();
    FColorMapSpec.ColorMapLength = h.u16le();
    FColorMapSpec.ColorMapEntrySize = h.u8();
    FImageSpec.X = h.u16le();
    FImageSpec.Y = h.u16le();
    FImageSpec.Width = h.u16le();
    FImageSpec.Height = h.u16le();
    FImageSpec.PixelDepth = h.u8();
    const std::uint8_t descriptor = h.u8();
    FImageSpec.ImageDescriptor.AlphaChannelBits = descriptor & 0x0F;
    FImageSpec.ImageDescriptor.Left = (descriptor & 0x10) != 0;
    FImageSpec.ImageDescriptor.Top = (descriptor & 0x20) != 0;
}

// The image types and pixel depths this reader reads. The picture's size is
// checked against the limits with the pixel data, after the colour map (whose
// 16-bit length keeps it small).
int TTarga::CheckImageType(bool rle)
{
    const unsigned depth = FImageSpec.PixelDepth;
    const std::string depthText = std::to_string(depth), typeText = std::to_string(FImageType);
    switch (FImageType) {
    case 0: throw EngineError(ErrorCause::TargaNoImageData);
    case 1:
    case 9:
        FTargaType = rle ? ttRLEColorMapedImage : ttColorMapedImage;
        if (depth != 8) throw EngineError(ErrorCause::TargaPixelDepth, depthText, typeText);
        return kMapped;
    case 2:
    case 10:
        FTargaType = rle ? ttRLETrueColorImage : ttTrueColorImage;
        // Writers give the 5-5-5 pixel in two bytes as depth 15 or 16; both
        // are read the same, the top bit ignored.
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
            throw EngineError(ErrorCause::TargaPixelDepth, depthText, typeText);
        return kTrue;
    case 3:
    case 11:
        // 16 bits: a grey byte and an alpha byte; the grey is what shows.
        if (depth != 8 && depth != 16) throw EngineError(ErrorCause::TargaPixelDepth, depthText, typeText);
        return kGray;
    default: throw EngineError(ErrorCause::TargaImageType, typeText);
    }
}

void TTarga::ReadColorMap(TStream& Stream, bool mapped)
{
    const unsigned size = FColorMapSpec.ColorMapEntrySize;
    const std::size_t count = FColorMapSpec.ColorMapLength;
    const std::size_t entryBytes = size == 15 || size == 16 ? 2 : size == 24 ? 3 : size == 32 ? 4 : 0;
    if (entryBytes == 0) {
        // A map we cannot read: an indexed image would come out black, so it is
        // refused; other images skip the map's bytes to find their pixels.
        if (mapped) throw EngineError(ErrorCause::TargaColorMap, std::to_string(size));
        const std::uint64_t skip = (size + 7) / 8 * std::uint64_t{count};
        if (skip > Stream.Remaining()) throw EngineError(ErrorCause::Truncated);
        Stream.Seek(Stream.Position() + skip);
        return;
    }
    std::vector<std::uint8_t> map(count * entryBytes);
    Stream.ReadExact(map.data(), map.size());
    // Entries beyond the 1000 kept are read and dropped; indices reach 255 only.
    const std::size_t kept = std::min(count, FColorMap.size());
    for (std::size_t k = 0; k < kept; ++k) {
        const std::uint8_t* e = map.data() + k * entryBytes;
        TRGBA& c = FColorMap[k];
        if (entryBytes == 2) {
            unsigned v = e[0] | (e[1] << 8);
            c = {E((v >> 10) & 31), E((v >> 5) & 31), E(v & 31), 0};
        } else {
            c = {e[2], e[1], e[0], entryBytes == 4 ? e[3] : std::uint8_t{0}};
        }
    }
}

namespace {

// The pixel data: the checks before any of it is read, then one row at a
// time in the order the file stores them.
class TTargaPixels {
public:
    TTargaPixels(TStream& Stream, const TTargaImageSpec& image, const TColorMap& map, bool rle, int kind)
        : W_(image.Width), H_(image.Height), ps_((image.PixelDepth + 7) / 8u), rle_(rle), kind_(kind),
          mirror_(image.ImageDescriptor.Left), map_(map), in_(Stream)
    {
        CheckImageSize(W_, H_);
        const std::uint64_t decoded = std::uint64_t{W_} * H_ * ps_;
        if (rle) {
            // At best a packet of 1 + ps bytes gives 128 pixels.
            CheckPlausible(decoded, Stream.Remaining(), 128.0 * static_cast<double>(ps_) / static_cast<double>(1 + ps_));
        } else {
            CheckPlausible(decoded, Stream.Remaining(), 1.0);
        }
        row_.resize(W_ * ps_);
    }

    bool HasAlpha() const { return kind_ == kTrue && ps_ == 4; }
    // Just after the last packet used.
    std::uint64_t Position() const { return in_.Position(); }

    // The next stored row as B, G, R in pixels of `step` bytes (3 or 4); with
    // alpha, the alpha bytes of 32-bit true colour as grey pixels of 4 bytes.
    void NextRow(std::uint8_t* dst, std::size_t step, std::uint8_t* alpha)
    {
        const std::size_t W = W_, ps = ps_;
        if (!rle_) {
            in_.Read(row_.data(), row_.size());
        } else {
            // Packets do not cross rows: the pixels of one that reaches past the
            // row end are dropped and the next row starts with the next packet.
            std::size_t filled = 0;
            while (filled < W) {
                const std::uint8_t header = in_.u8();
                const std::size_t count = (header & 0x7F) + 1u;
                const std::size_t used = std::min(count, W - filled);
                std::uint8_t* out = row_.data() + filled * ps;
                if (header & 0x80) {
                    std::uint8_t pixel[4];
                    in_.Read(pixel, ps);
                    for (std::size_t k = 0; k < used; ++k) std::copy_n(pixel, ps, out + k * ps);
                } else {
                    in_.Read(out, used * ps);
                    for (std::size_t k = used; k < count; ++k) {
                        std::uint8_t drop[4];
                        in_.Read(drop, ps);
                    }
                }
                filled += used;
            }
        }
        const bool hasAlpha = alpha && HasAlpha();
        for (std::size_t x = 0; x < W; ++x) {
            const std::uint8_t* s = row_.data() + x * ps;
            const std::size_t dx = mirror_ ? W - 1 - x : x;
            std::uint8_t* d = dst + step * dx;
            switch (kind_) {
            case kMapped: {
                const TRGBA& c = map_[s[0]];
                d[0] = c.Blue, d[1] = c.Green, d[2] = c.Red;
                break;
            }
            case kGray: d[0] = d[1] = d[2] = s[0]; break;
            default:
                if (ps == 2) {
                    unsigned v = s[0] | (s[1] << 8);
                    d[0] = E(v & 31), d[1] = E((v >> 5) & 31), d[2] = E((v >> 10) & 31);
                } else {
                    d[0] = s[0], d[1] = s[1], d[2] = s[2];
                    if (hasAlpha) alpha[4 * dx] = alpha[4 * dx + 1] = alpha[4 * dx + 2] = s[3];
                }
            }
        }
    }

private:
    std::size_t W_, H_, ps_;
    bool rle_;
    int kind_;
    bool mirror_;
    const TColorMap& map_;
    TStreamReader in_;
    std::vector<std::uint8_t> row_;
};

}  // namespace

void TTarga::ReadPixels(TStream& Stream, bool rle, int kind)
{
    const std::size_t W = FImageSpec.Width, H = FImageSpec.Height;
    TTargaPixels pixels(Stream, FImageSpec, FColorMap, rle, kind);

    TBitmap bitmap(static_cast<int>(W), static_cast<int>(H), pf32bit);
    TBitmap alpha(static_cast<int>(W), static_cast<int>(H), pf32bit);
    if (W == 0 || H == 0) {
        FBitmap = std::move(bitmap);
        FAlphaChannel = std::move(alpha);
        return;
    }
    for (std::size_t r = 0; r < H; ++r) {
        const int y = static_cast<int>(FImageSpec.ImageDescriptor.Top ? r : H - 1 - r);
        pixels.NextRow(bitmap.ScanLine(y), 4, alpha.ScanLine(y));
    }
    Stream.Seek(pixels.Position());
    FBitmap = std::move(bitmap);
    if (pixels.HasAlpha()) FAlphaChannel = std::move(alpha);
    else if (FAlphaChannel.Width() != static_cast<int>(W) || FAlphaChannel.Height() != static_cast<int>(H))
        FAlphaChannel = std::move(alpha);
}

namespace {

// A file's rows as 24 bits, in the order the file stores them.
class TTargaRows final : public TRowSource, public TTopDownRows {
public:
    TTargaRows(std::unique_ptr<TFileStream> file, const TTargaImageSpec& image, const TColorMap& map, bool rle, int kind)
        : file_(std::move(file)), map_(map), width_(image.Width), height_(image.Height),
          pixels_(*file_, image, map_, rle, kind), row_(std::size_t{image.Width} * 3)
    {
    }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    TPixelFormat PixelFormat() const override { return pf24bit; }
    const std::vector<TPaletteEntry>& Palette() const override { return palette_; }
    // For a file stored bottom row first.
    const std::uint8_t* NextRowUp() override
    {
        pixels_.NextRow(row_.data(), 3, nullptr);
        return row_.data();
    }
    // For a file stored top row first.
    void ReadRowDown(std::uint8_t* row) override { pixels_.NextRow(row, 3, nullptr); }

private:
    std::unique_ptr<TFileStream> file_;
    TColorMap map_;
    int width_, height_;
    TTargaPixels pixels_;
    std::vector<TPaletteEntry> palette_;
    std::vector<std::uint8_t> row_;
};

}  // namespace

std::unique_ptr<TRowSource> OpenTargaRows(const std::string& FileName)
{
    auto file = std::make_unique<TFileStream>(FileName);
    TTarga header;
    bool rle;
    const int kind = header.ReadHeader(*file, rle);
    auto rows = std::make_unique<TTargaRows>(std::move(file), header.FImageSpec, header.FColorMap, rle, kind);
    if (!header.FImageSpec.ImageDescriptor.Top || rows->Width() == 0 || rows->Height() == 0) return rows;
    return std::make_unique<TSpilledRows>(static_cast<TTopDownRows&>(*rows));
}

void TTarga::SetColorDepth(TTargaColorDepthType Value)
{
    if (Value == FColorDepth) return;
    FColorDepth = Value;
    FIncludeAlphaChannel = Value == cd32bit;
    if (Value == cd8bit) {
        if (FTargaType == ttTrueColorImage) FTargaType = ttColorMapedImage;
        else if (FTargaType == ttRLETrueColorImage) FTargaType = ttRLEColorMapedImage;
    } else {
        if (FTargaType == ttColorMapedImage || FTargaType == ttBlackAndWhiteImage) FTargaType = ttTrueColorImage;
        else if (FTargaType == ttRLEColorMapedImage || FTargaType == ttRLEBlackAndWhiteImage) FTargaType = ttRLETrueColorImage;
    }
}

namespace {

// One row of B, G, R triples as packets that never leave the row: equal
// neighbours form runs, the others raw packets of up to 128 pixels.
void EncodeRleRow(const std::uint8_t* px, std::size_t width, std::vector<std::uint8_t>& out)
{
    auto same = [&](std::size_t a, std::size_t b) { return std::equal(px + 3 * a, px + 3 * a + 3, px + 3 * b); };
    std::size_t x = 0;
    while (x < width) {
        std::size_t run = 1;
        while (x + run < width && run < 128 && same(x, x + run)) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(128 + run - 1));
            out.insert(out.end(), px + 3 * x, px + 3 * x + 3);
            x += run;
            continue;
        }
        // Raw: pixels that differ from their right neighbour.
        std::size_t n = 1;
        while (x + n < width && n < 128 && !(x + n + 1 < width && same(x + n, x + n + 1))) ++n;
        out.push_back(static_cast<std::uint8_t>(n - 1));
        out.insert(out.end(), px + 3 * x, px + 3 * (x + n));
        x += n;
    }
}

}  // namespace

// Header of 18 bytes, all 0 but the image type (2, or 10 for run-length),
// width, height and pixel depth: bottom row first, no alpha bits declared.
void TTarga::SaveToStream(TOutStream& Stream)
{
    const bool rle = FTargaType == ttRLETrueColorImage;
    const unsigned depth = rle ? 24 : FColorDepth == cd16bit ? 16 : FColorDepth == cd32bit ? 32 : 24;
    const std::size_t W = static_cast<std::size_t>(FBitmap.Width());
    const int H = FBitmap.Height();
    if (W > kMaxSide || static_cast<unsigned>(H) > kMaxSide)
        throw EngineError(ErrorCause::ImageSize, std::to_string(W) + " x " + std::to_string(H));
    if (!rle && (FAlphaChannel.Width() != FBitmap.Width() || FAlphaChannel.Height() != H))
        FAlphaChannel = TBitmap(FBitmap.Width(), H, pf32bit);
    ByteWriter head;
    head.u8(0);  // no image ID
    head.u8(0);  // no colour map
    head.u8(rle ? 10 : 2);
    head.u16(0), head.u16(0), head.u8(0);  // colour map: first entry, length, entry size
    head.u16(0), head.u16(0);              // X, Y
    head.u16(static_cast<std::uint16_t>(W)), head.u16(static_cast<std::uint16_t>(H));
    head.u8(static_cast<std::uint8_t>(depth));
    head.u8(0);  // descriptor
    head.writeTo(Stream);

    const std::size_t ps = depth / 8;
    std::vector<std::uint8_t> row(W * (rle ? 3 : ps)), packed;
    for (int y = H - 1; y >= 0; --y) {
        const std::uint8_t* s = FBitmap.ScanLine(y);
        const std::uint8_t* a = rle ? nullptr : FAlphaChannel.ScanLine(y);
        for (std::size_t x = 0; x < W; ++x, s += 4) {
            std::uint8_t* d = row.data() + x * (rle ? 3 : ps);
            if (!rle && depth == 16) {
                const unsigned v = (s[0] >> 3) | ((s[1] >> 3) << 5) | ((s[2] >> 3) << 10);
                d[0] = static_cast<std::uint8_t>(v), d[1] = static_cast<std::uint8_t>(v >> 8);
            } else {
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
                if (!rle && depth == 32) d[3] = a[4 * x];
            }
        }
        if (rle) {
            packed.clear();
            EncodeRleRow(row.data(), W, packed);
            Stream.PutBytes(packed.data(), packed.size());
        } else {
            Stream.PutBytes(row.data(), row.size());
        }
    }
}

void TTarga::SaveToFile(const std::string& FileName)
{
    std::string ext = FileName.size() >= 4 ? FileName.substr(FileName.size() - 4) : std::string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    TOutputFile file(FileName);
    if (ext == ".bmp") SaveBmp(FBitmap, file);
    else SaveToStream(file);
    file.Commit();
}

void TTarga::WriteData(TOutStream& Stream)
{
    std::string name = Stream.ClassName();
    if (name.size() > 63) name.resize(63);
    const auto length = static_cast<std::uint8_t>(name.size());
    Stream.PutBytes(&length, 1);
    Stream.PutBytes(name.data(), name.size());
    FTargaType = ttTrueColorImage;
    FColorDepth = cd32bit;
    SaveToStream(Stream);
}

void TTarga::ReadData(TStream& Stream)
{
    std::uint8_t length = 0;
    Stream.ReadExact(&length, 1);
    if (length > Stream.Remaining()) throw EngineError(ErrorCause::Truncated);
    Stream.Seek(Stream.Position() + length);
    std::uint8_t mark[2] = {};
    const std::uint64_t start = Stream.Position();
    const bool bmp = Stream.Read(mark, 2) == 2 && mark[0] == 'B' && mark[1] == 'M';
    Stream.Seek(start);
    if (bmp) {
        TBitmap b = LoadBmp(Stream);
        SetBitmap(b);
    } else {
        LoadFromStream(Stream);
    }
}

}  // namespace lorvane
