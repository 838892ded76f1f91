#include "eps/Eps.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <new>

#include <zlib.h>

#include "eps/Ascii85.h"
#include "support/LocalTime.h"
#include "support/OutputFile.h"

namespace lorvane {

namespace {

constexpr const char* kDefaultCreator = "Lorvane EPS writer";
constexpr const char* kCopyright = "(c) The Lorvane developers";
constexpr const char* kEol = "\r\n";

bool Writable(int width, int height, TPixelFormat f)
{
    return (f == pf1bit || f == pf8bit || f == pf24bit) && width > 0 && height > 0;
}

bool Writable(const TBitmap& b) { return Writable(b.Width(), b.Height(), b.PixelFormat()); }

std::string CreationDate()
{
    const std::tm tm = LocalTime(std::time(nullptr));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    return text;
}

// ASCII85 text with the document's line rule: a line ends after the group
// that takes it past 79 characters.
class TAscii85Writer final : public TByteSink {
public:
    // A line ends after the group that takes it past breakAfter characters.
    explicit TAscii85Writer(TOutputFile& file, int breakAfter = 79) : file_(file), breakAfter_(breakAfter) {}

    void Put(const std::uint8_t* p, std::size_t n) override
    {
        while (pending_ > 0 && pending_ < 4 && n > 0) {
            group_[pending_++] = *p++;
            --n;
        }
        if (pending_ == 4) {
            Emit(group_, 1, 4);
            pending_ = 0;
        }
        while (n >= 4) {
            std::size_t groups = std::min<std::size_t>(n / 4, 4096);
            Emit(p, groups, 4);
            p += 4 * groups;
            n -= 4 * groups;
        }
        for (; n > 0; --n) group_[pending_++] = *p++;
    }

    void Finish()
    {
        if (pending_ > 0) {
            for (int i = pending_; i < 4; ++i) group_[i] = 0;
            Emit(group_, 1, pending_);
            pending_ = 0;
        }
        file_.Write("~>");
        file_.Write(kEol);
    }

private:
    // Groups of four bytes; the last one may hold fewer (count).
    void Emit(const std::uint8_t* g, std::size_t groups, int count)
    {
        char* const start = reinterpret_cast<char*>(file_.Reserve(groups * 7));
        char* out = start;
        int column = column_;
        for (std::size_t k = 0; k < groups; ++k, g += 4) {
            const int len = EncodeAscii85Group(g, count, out);
            out += len;
            column += len;
            if (column > breakAfter_) {
                out[0] = '\r';
                out[1] = '\n';
                out += 2;
                column = 0;
            }
        }
        column_ = column;
        file_.Advance(static_cast<std::size_t>(out - start));
    }

    TOutputFile& file_;
    int breakAfter_;
    std::uint8_t group_[4] = {};
    int pending_ = 0;
    int column_ = 0;
};

// Deflate as FlateDecode reads it: one zlib stream over all the rows.
class TDeflateSink final : public TByteSink {
public:
    explicit TDeflateSink(TByteSink* out) : out_(out)
    {
        // Matches of distance one only (Z_RLE), by measurement: after PNG
        // prediction of photographs it is both smaller and faster than zlib's
        // other strategies at levels 1 to 6, and than libdeflate, which also
        // needs the whole stream in memory.
        if (deflateInit2(&z_, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) throw std::bad_alloc();
    }
    ~TDeflateSink() override { deflateEnd(&z_); }
    TDeflateSink(const TDeflateSink&) = delete;
    TDeflateSink& operator=(const TDeflateSink&) = delete;

    void Put(const std::uint8_t* p, std::size_t n) override
    {
        while (n > 0) {
            const auto chunk = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
            z_.next_in = const_cast<Bytef*>(p);
            z_.avail_in = chunk;
            Run(Z_NO_FLUSH);
            p += chunk;
            n -= chunk;
        }
    }
    void Finish() { Run(Z_FINISH); }

private:
    void Run(int flush)
    {
        int rc;
        do {
            z_.next_out = buf_.data();
            z_.avail_out = static_cast<uInt>(buf_.size());
            rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR) throw std::bad_alloc();
            out_->Put(buf_.data(), buf_.size() - z_.avail_out);
        } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }

    TByteSink* out_;
    z_stream z_{};
    std::vector<std::uint8_t> buf_ = std::vector<std::uint8_t>(1 << 16);
};

// PNG's row filters (None, Sub, Up, Average, Paeth), each row taking the one
// whose output has the least sum of magnitudes: the choice libpng makes.
// Each filter is one plain loop over the row, so the compiler can vectorize it.
class TPngPredictor final : public TByteSink {
public:
    TPngPredictor(TByteSink* out, std::size_t rowBytes, std::size_t bpp)
        : out_(out), bpp_(bpp), prev_(rowBytes), cur_(rowBytes)
    {
        for (auto& t : trial_) t.resize(rowBytes + 1);
    }

    void Put(const std::uint8_t* p, std::size_t n) override
    {
        while (n > 0) {
            const std::size_t take = std::min(n, cur_.size() - filled_);
            std::copy_n(p, take, cur_.data() + filled_);
            filled_ += take, p += take, n -= take;
            if (filled_ == cur_.size()) {
                Row();
                filled_ = 0;
            }
        }
    }

private:
    static std::uint32_t Magnitudes(const std::uint8_t* v, std::size_t n)
    {
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += static_cast<std::uint32_t>(std::abs(static_cast<std::int8_t>(v[i])));
        return sum;
    }

    void Row()
    {
        const std::size_t n = cur_.size(), bpp = std::min(bpp_, n);
        const std::uint8_t* x = cur_.data();
        const std::uint8_t* b = prev_.data();
        std::uint8_t* sub = trial_[1].data() + 1;
        std::uint8_t* up = trial_[2].data() + 1;
        std::uint8_t* avg = trial_[3].data() + 1;
        std::uint8_t* paeth = trial_[4].data() + 1;
        for (std::size_t i = 0; i < bpp; ++i) {
            sub[i] = x[i];
            avg[i] = static_cast<std::uint8_t>(x[i] - (b[i] >> 1));
            paeth[i] = static_cast<std::uint8_t>(x[i] - b[i]);  // a = c = 0: Paeth predicts b
        }
        for (std::size_t i = 0; i < n; ++i) up[i] = static_cast<std::uint8_t>(x[i] - b[i]);
        for (std::size_t i = bpp; i < n; ++i) sub[i] = static_cast<std::uint8_t>(x[i] - x[i - bpp]);
        for (std::size_t i = bpp; i < n; ++i)
            avg[i] = static_cast<std::uint8_t>(x[i] - ((x[i - bpp] + b[i]) >> 1));
        for (std::size_t i = bpp; i < n; ++i) {
            const int a = x[i - bpp], bb = b[i], c = b[i - bpp];
            const int pa = std::abs(bb - c), pb = std::abs(a - c), pc = std::abs(a + bb - 2 * c);
            const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? bb : c;
            paeth[i] = static_cast<std::uint8_t>(x[i] - predicted);
        }
        std::size_t best = 0;
        std::uint32_t bestSum = Magnitudes(x, n);
        for (std::size_t t = 1; t < 5; ++t)
            if (const std::uint32_t sum = Magnitudes(trial_[t].data() + 1, n); sum < bestSum) best = t, bestSum = sum;
        if (best == 0) std::copy_n(x, n, trial_[0].data() + 1);
        trial_[best][0] = static_cast<std::uint8_t>(best);
        out_->Put(trial_[best].data(), n + 1);
        std::swap(prev_, cur_);
    }

    TByteSink* out_;
    std::size_t bpp_;
    std::vector<std::uint8_t> prev_, cur_;
    std::array<std::vector<std::uint8_t>, 5> trial_;
    std::size_t filled_ = 0;
};

void PutLine(TOutputFile& file, const std::string& s)
{
    file.Write(s);
    file.Write(kEol);
}

}  // namespace

// The comments every document opens with, and the prolog's first lines; the
// box is one point wider and taller than the picture.
void TEpsGraphic::PutHeader(TOutputFile& file, unsigned W, unsigned H, int level) const
{
    char line[96];
    PutLine(file, "%!PS-Adobe-3.0 EPSF-3.0");
    std::snprintf(line, sizeof line, "%%%%BoundingBox: 0 0 %u %u", W + 1u, H + 1u);
    PutLine(file, line);
    if (!FImgName.empty()) PutLine(file, "%%Title: " + EpsTitle(FImgName));
    PutLine(file, "%%CreationDate: " + CreationDate());
    PutLine(file, "%%Creator: " + EpsTitle(FCreator));
    PutLine(file, std::string("%%Copyright: ") + kCopyright);
    PutLine(file, "%%DocumentData: Clean7Bit");
    std::snprintf(line, sizeof line, "%%%%LanguageLevel: %d", level);
    PutLine(file, line);
    PutLine(file, "%%EndComments");
    PutLine(file, "%%BeginProlog");
    PutLine(file, "200 dict begin\rcurrentdict /pgsave save put");
}

bool TEpsGraphic::WriteJpegToFile(const std::string& Filename, const TJpegData& Jpeg)
{
    if (FImgName.empty()) FImgName = Filename;
    if (!JpegKeepable(Jpeg)) return false;
    TOutputFile file(Filename);
    const bool ok = OutputJpeg(file, Jpeg);
    if (ok) file.Commit();
    return ok;
}

bool TEpsGraphic::JpegKeepable(const TJpegData& Jpeg) const
{
    if (Jpeg.width <= 0 || Jpeg.height <= 0 || Jpeg.bytes.empty()) return false;
    if (Jpeg.components != 1 && !FColor) return false;  // gray output of colour data is a new picture
    return !Jpeg.progressive || FLanguageLevel >= 3;
}

bool TEpsGraphic::OutputJpeg(TOutputFile& file, const TJpegData& Jpeg)
{
    if (!JpegKeepable(Jpeg)) return false;
    const unsigned w = static_cast<unsigned>(Jpeg.width), h = static_cast<unsigned>(Jpeg.height);
    const bool quarter = FRotate == trLeft || FRotate == trRight;
    const unsigned W = quarter ? h : w, H = quarter ? w : h;
    PutHeader(file, W, H, Jpeg.progressive ? 3 : 2);
    char line[320];
    if (Jpeg.components == 1) {
        PutLine(file, "/imgstream currentfile /ASCII85Decode filter /DCTDecode filter def");
    } else {
        std::snprintf(line, sizeof line,
                      "/imgstream currentfile /ASCII85Decode filter << /ColorTransform %d >> /DCTDecode filter def",
                      Jpeg.colorTransform);
        PutLine(file, line);
    }
    std::snprintf(line, sizeof line, "/IWidth %u def /IHeight %u def /IBits 8 def", w, h);
    PutLine(file, line);
    std::snprintf(line, sizeof line, "/IScale {%u %u scale} def", W, H);
    PutLine(file, line);
    // JPEG rows run top to bottom; the matrix maps the unit square onto them
    // turned as the bitmap road turns its pixels.
    switch (FRotate) {
    case trLeft: PutLine(file, "/ImgMatrix{[0 IHeight neg IWidth neg 0 IWidth IHeight]}bind def"); break;
    case trTurn: PutLine(file, "/ImgMatrix{[IWidth neg 0 0 IHeight IWidth 0]}bind def"); break;
    case trRight: PutLine(file, "/ImgMatrix{[0 IHeight IWidth 0 0 0]}bind def"); break;
    default: PutLine(file, "/ImgMatrix{[IWidth 0 0 IHeight neg 0 IHeight]}bind def"); break;
    }
    const char* space = "/DeviceGray";
    std::string decode = FInvert && !FColor ? "1 0" : "0 1";
    if (Jpeg.components == 3) space = "/DeviceRGB", decode = "0 1 0 1 0 1";
    if (Jpeg.components == 4) space = "/DeviceCMYK", decode = Jpeg.invertedCmyk ? "1 0 1 0 1 0 1 0" : "0 1 0 1 0 1 0 1";
    std::snprintf(line, sizeof line,
                  "/BeginImg{IScale %s setcolorspace << /ImageType 1 /Width IWidth /Height IHeight "
                  "/BitsPerComponent IBits /Decode [%s] /ImageMatrix ImgMatrix /DataSource imgstream >> image} bind def",
                  space, decode.c_str());
    PutLine(file, line);
    PutLine(file, "%%EndProlog");
    PutLine(file, "BeginImg");
    // Lines of up to 255 characters, the most that document structuring
    // allows: the kept data then costs ASCII85's quarter and little more.
    TAscii85Writer a85(file, 250);
    a85.Put(Jpeg.bytes.data(), Jpeg.bytes.size());
    a85.Finish();
    PutLine(file, "showpage currentdict /pgsave get restore end");
    return true;
}

std::string EpsTitle(const std::string& path)
{
    std::string name = std::filesystem::path(path).filename().string();
    std::string out;
    out.reserve(name.size());
    for (unsigned char ch : name) {
        if (ch >= 0x20 && ch < 0x7F) out += static_cast<char>(ch);
        else if ((ch & 0xC0) != 0x80) out += '?';  // one '?' per UTF-8 character
    }
    return out;
}

TEpsGraphic::TEpsGraphic(int AMode, TRotate ARot)
    : FColor((AMode & emColor) != 0),
      FCompress((AMode & emCompress) != 0),
      FSwap((AMode & emSwap) != 0),
      FInvert((AMode & emInvert) != 0),
      FRotate(ARot),
      FCreator(kDefaultCreator)
{
}

bool TEpsGraphic::WriteToFile(const std::string& Filename, TBitmap& Bitmap)
{
    if (FImgName.empty()) FImgName = Filename;
    // Refused before a file is made, so nothing of that name is touched.
    if (!Writable(Bitmap)) return false;
    TOutputFile file(Filename);
    bool ok = Output(file, Bitmap);
    if (ok) file.Commit();
    return ok;
}

void TEpsGraphic::RotateBitmap(TBitmap& Bitmap) const
{
    if (Writable(Bitmap)) lorvane::RotateBitmap(Bitmap, FRotate);
}

bool TEpsGraphic::Output(TOutputFile& file, TBitmap& Bitmap)
{
    if (!Writable(Bitmap)) return false;
    RotateBitmap(Bitmap);
    TBitmapRows rows(Bitmap, FSwap);
    return OutputRows(file, rows);
}

bool TEpsGraphic::WriteRowsToFile(const std::string& Filename, TRowSource& Rows)
{
    if (FImgName.empty()) FImgName = Filename;
    if (!Writable(Rows.Width(), Rows.Height(), Rows.PixelFormat())) return false;
    TOutputFile file(Filename);
    const bool ok = OutputRows(file, Rows);
    if (ok) file.Commit();
    return ok;
}

// Bilevel samples are written as they are stored, complemented where the
// palette says 0 is the lighter colour (and again when inverting).
bool TEpsGraphic::BilevelComplement(const std::vector<TPaletteEntry>& pal) const
{
    auto entry = [&](std::size_t i) { return i < pal.size() ? pal[i] : TPaletteEntry{}; };
    const TPaletteEntry e0 = entry(0), e1 = entry(1);
    const bool flip = (e0.R + e0.G + e0.B) - (e1.R + e1.G + e1.B) > 0;
    return FInvert != flip;
}

// The prolog after the comments: the filter chain that reads the samples,
// the picture's size, and the procedure that paints it.
void TEpsGraphic::PutImageProlog(TOutputFile& file, unsigned W, unsigned H, unsigned IBits, bool flate) const
{
    char line[160];
    if (!FCompress) {
        PutLine(file, "/imgstream currentfile /ASCII85Decode filter def");
    } else if (!flate) {
        PutLine(file, "/imgstream currentfile /ASCII85Decode filter /LZWDecode filter def");
    } else if (IBits == 1) {
        PutLine(file, "/imgstream currentfile /ASCII85Decode filter /FlateDecode filter def");
    } else {
        std::snprintf(line, sizeof line,
                      "/imgstream currentfile /ASCII85Decode filter << /Predictor 15 /Colors %u /BitsPerComponent 8 "
                      "/Columns %u >> /FlateDecode filter def",
                      FColor ? 3u : 1u, W);
        PutLine(file, line);
    }
    std::snprintf(line, sizeof line, "/IWidth %u def /IHeight %u def /IBits %u def", W, H, IBits);
    PutLine(file, line);
    std::snprintf(line, sizeof line, "/IScale {%u %u scale} def", W, H);
    PutLine(file, line);
    PutLine(file, "/ImgMatrix{[IWidth 0 0 IHeight 0 0]}bind def");
    PutLine(file, FColor ? "/BeginImg{IScale IWidth IHeight IBits ImgMatrix imgstream false 3 colorimage} bind def"
                         : "/BeginImg{IScale IWidth IHeight IBits ImgMatrix imgstream image} bind def");
    PutLine(file, "%%EndProlog");
    PutLine(file, "BeginImg");
}

namespace {

// The encoders the samples flow through into the file: LZW, or Flate with
// PNG predictors, or nothing, then ASCII85. Neither the sample stream nor
// its code stream is held.
class TEncoderChain {
public:
    // rowBytes and bpp: the prediction's row and pixel in samples.
    TEncoderChain(TOutputFile& file, bool compress, bool flate, bool predict, std::size_t rowBytes, std::size_t bpp)
        : a85_(file)
    {
        head_ = &a85_;
        if (compress && flate) {
            head_ = &deflate_.emplace(&a85_);
            if (predict) head_ = &predictor_.emplace(head_, rowBytes, bpp);
        } else if (compress) {
            head_ = &lzw_.emplace(&a85_);
        }
    }
    void Put(const std::uint8_t* p, std::size_t n) { head_->Put(p, n); }
    void Finish()
    {
        if (lzw_) lzw_->z.End();
        if (deflate_) deflate_->Finish();
        a85_.Finish();
    }

private:
    struct TLzwSink final : TByteSink {
        TLzwCompress z;
        explicit TLzwSink(TByteSink* out) : z(out) { z.Begin(); }
        void Put(const std::uint8_t* p, std::size_t n) override { z.Write(p, n); }
    };
    TAscii85Writer a85_;
    std::optional<TLzwSink> lzw_;
    std::optional<TDeflateSink> deflate_;
    std::optional<TPngPredictor> predictor_;
    TByteSink* head_;
};

// Turns rows of the picture (1-bit, 8-bit indexed or 24-bit B,G,R) into the
// document's samples: bits as they are, colour triples R,G,B, or grays.
class TSampleRows {
public:
    TSampleRows(int width, TPixelFormat pf, const std::vector<TPaletteEntry>& pal, bool color, bool invert,
                bool complement)
        : width_(width), pf_(pf), color_(color), invert_(invert), complement_(complement),
          row_(pf == pf1bit ? (static_cast<std::size_t>(width) + 7) / 8
               : color      ? 3 * static_cast<std::size_t>(width)
                            : static_cast<std::size_t>(width)),
          padMask_((width % 8) ? static_cast<std::uint8_t>(0xFF00u >> (width % 8)) : std::uint8_t{0xFF})
    {
        if (pf != pf8bit) return;
        for (std::size_t v = 0; v < 256; ++v) {
            const TPaletteEntry e = v < pal.size() ? pal[v] : TPaletteEntry{};
            rgbOf_[v] = {e.R, e.G, e.B};
            const auto g = static_cast<std::uint8_t>((e.R + e.G + e.B) / 3);
            grayOf_[v] = invert ? static_cast<std::uint8_t>(255 - g) : g;
        }
    }

    std::size_t Size() const { return row_.size(); }

    const std::uint8_t* Convert(const std::uint8_t* src)
    {
        const int W = width_;
        std::uint8_t* dst = row_.data();
        if (pf_ == pf1bit) {
            std::copy_n(src, row_.size(), dst);
            row_.back() &= padMask_;
            if (complement_)
                for (std::size_t i = 0; i < row_.size(); ++i) dst[i] = static_cast<std::uint8_t>(~dst[i]);
        } else if (pf_ == pf8bit) {
            if (color_)
                for (int x = 0; x < W; ++x, dst += 3) {
                    const auto& c = rgbOf_[src[x]];
                    dst[0] = c[0], dst[1] = c[1], dst[2] = c[2];
                }
            else
                for (int x = 0; x < W; ++x) dst[x] = grayOf_[src[x]];
        } else if (color_) {
            for (int x = 0; x < W; ++x, src += 3, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
        } else {
            const unsigned flip = invert_ ? 255 : 0;
            for (int x = 0; x < W; ++x, src += 3)
                dst[x] = static_cast<std::uint8_t>(((src[0] + src[1] + src[2]) / 3u) ^ flip);
        }
        return row_.data();
    }

private:
    int width_;
    TPixelFormat pf_;
    bool color_, invert_, complement_;
    std::vector<std::uint8_t> row_;
    std::uint8_t padMask_;
    // Lookup tables for indexed pixels: colour triples and gray samples.
    std::array<std::array<std::uint8_t, 3>, 256> rgbOf_{};
    std::array<std::uint8_t, 256> grayOf_{};
};

}  // namespace

bool TEpsGraphic::OutputRows(TOutputFile& file, TRowSource& Rows)
{
    const int W = Rows.Width(), H = Rows.Height();
    const TPixelFormat pf = Rows.PixelFormat();
    if (!Writable(W, H, pf)) return false;
    bool complement = false;
    if (pf == pf1bit) {
        FColor = false;  // bits are written as they are: black and white
        complement = BilevelComplement(Rows.Palette());
    }
    const unsigned IBits = pf == pf1bit ? 1 : 8;
    const bool flate = FCompress && FFlate;
    PutHeader(file, static_cast<unsigned>(W), static_cast<unsigned>(H), flate ? 3 : 2);
    PutImageProlog(file, static_cast<unsigned>(W), static_cast<unsigned>(H), IBits, flate);

    TSampleRows samples(W, pf, Rows.Palette(), FColor, FInvert, complement);
    // Bilevel rows gain nothing from prediction, as PNG encoders find.
    TEncoderChain chain(file, FCompress, flate, pf != pf1bit, samples.Size(), FColor ? 3 : 1);
    for (int s = H - 1; s >= 0; --s) chain.Put(samples.Convert(Rows.NextRowUp()), samples.Size());
    chain.Finish();
    PutLine(file, "showpage currentdict /pgsave get restore end");
    return true;
}

}  // namespace lorvane
