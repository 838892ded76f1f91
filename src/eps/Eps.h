// EPS document writer and its encoders (LZW, ASCII85).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/JpegData.h"
#include "graphics/RowSource.h"

namespace lorvane {

class TOutputFile;

// Bits of the conversion option value.
enum : int { emColor = 1, emInvert = 2, emCompress = 4, emSwap = 8 };

// Receives bytes of an encoding stage.
class TByteSink {
public:
    virtual ~TByteSink() = default;
    virtual void Put(const std::uint8_t* data, std::size_t n) = 0;
};

// ASCII85 text of one group of up to four bytes; Count (1 to 4) of them are
// real, the others must be zero.
std::string Ascii85Group(const std::uint8_t bytes[4], int Count);

// LZW as PostScript's LZWDecode reads it with EarlyChange 1: Clear first,
// widths 9 to 12 bits, and a Clear in 12 bits in place of the code that would
// have taken the table past entry 4095.
//
// Works as a stream (Begin, Write any number of times, End) so that the
// samples never need to be held whole. Without a sink the encoded bytes
// collect in Data().
class TLzwCompress {
public:
    explicit TLzwCompress(TByteSink* sink = nullptr);
    ~TLzwCompress();
    TLzwCompress(const TLzwCompress&) = delete;
    TLzwCompress& operator=(const TLzwCompress&) = delete;

    // Encodes all of sSrc as one complete LZW stream; always true.
    bool LzwCompress(std::span<const std::uint8_t> sSrc);

    void Begin();
    void Write(const std::uint8_t* data, std::size_t n);
    void End();

    const std::vector<std::uint8_t>& Data() const { return data_; }

private:
    static constexpr unsigned kClear = 256, kEod = 257, kFirstFree = 258;

    void InitTable();
    void PutCode(unsigned code);
    std::size_t EncodeRun(const std::uint8_t* data, std::size_t n);
    void DrainReplay();
    void FlushOut();

    TByteSink* sink_;
    unsigned freeCode = kFirstFree;
    unsigned nBits = 9;
    unsigned maxCode = 512;
    unsigned bitsOut = 0;
    std::uint32_t OutBuf = 0;

    // The string table: next_[prefix * 256 + byte] is the code of that string,
    // or 0. A lookup is a single load; keyOf_ lists the entries in use, so a
    // reset clears only those, and rebuilds a string after a reset.
    struct TableDeleter {
        void operator()(std::uint16_t* p) const;
    };
    std::unique_ptr<std::uint16_t[], TableDeleter> next_;
    std::uint32_t keyOf_[4096];
    std::uint64_t seen_[4096] = {};  // per code: bit (byte & 63) set when a child may have that byte
    int cur_ = -1;  // code of the string matched so far, -1 before the first byte
    std::vector<std::uint8_t> replay_;

    static constexpr std::size_t kOutSize = 1 << 16;
    std::vector<std::uint8_t> out_ = std::vector<std::uint8_t>(kOutSize);
    std::size_t outUsed_ = 0;
    std::vector<std::uint8_t> data_;
};

// Turns one 1-, 8- or 24-bit bitmap into an EPS file at one point per pixel.
class TEpsGraphic {
public:
    TEpsGraphic(int AMode, TRotate ARot);

    // Writes Filename completely or not at all. False, writing nothing, for a
    // bitmap that is empty or not 1, 8 or 24 bits. File-system failures throw
    // EngineError. When rotating, Bitmap is replaced by the turned picture.
    bool WriteToFile(const std::string& Filename, TBitmap& Bitmap);
    // The whole document into an open file.
    bool Output(TOutputFile& file, TBitmap& Bitmap);
    // The same document from rows handed over one at a time (no rotation:
    // turning needs the whole picture), so the picture is never held whole.
    bool WriteRowsToFile(const std::string& Filename, TRowSource& Rows);
    bool OutputRows(TOutputFile& file, TRowSource& Rows);
    void RotateBitmap(TBitmap& Bitmap) const;

    // Writes a JPEG's own data through DCTDecode, turned by the image matrix
    // instead of in pixels. False, writing nothing, when the options would
    // change its colours (colour data without FColor) or it needs a higher
    // language level than FLanguageLevel (progressive JPEG needs 3).
    bool WriteJpegToFile(const std::string& Filename, const TJpegData& Jpeg);
    bool OutputJpeg(TOutputFile& file, const TJpegData& Jpeg);

    bool FColor;
    bool FCompress;
    // With FCompress: Flate with a PNG predictor per row instead of LZW; the
    // document then needs LanguageLevel 3.
    bool FFlate = false;
    // The highest language level the document may ask for.
    int FLanguageLevel = 2;
    bool FSwap;
    bool FInvert;
    TRotate FRotate;
    std::string FCreator;
    std::string FImgName;

private:
    void PutHeader(TOutputFile& file, unsigned W, unsigned H, int level) const;
    void PutImageProlog(TOutputFile& file, unsigned W, unsigned H, unsigned IBits, bool flate) const;
    bool BilevelComplement(const std::vector<TPaletteEntry>& pal) const;
    bool JpegKeepable(const TJpegData& Jpeg) const;
};

// The text of the "%%Title: " line for a path: its file-name part, with
// characters outside printable ASCII shown as '?', since the document
// declares itself clean 7-bit and a control character would end the comment.
std::string EpsTitle(const std::string& path);

}  // namespace lorvane
