// JPEG, PNG and GIF through their libraries. Both libjpeg and libpng report
// errors by longjmp; the setjmp stands in a function that holds no C++
// object with a destructor, and everything it allocates is released by the
// library's own destroy call.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "readers/Codecs.h"
#include "support/Error.h"
#include "support/Limits.h"
#include "support/Stream.h"
#include "support/SystemReason.h"

namespace lorvane {

namespace {

FilePtr OpenRead(const std::string& path)
{
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) throw EngineError(ErrorCause::FileOpen, path, SystemReason());
    return f;
}

// Where a decoder reads: an open file, or bytes in memory.
struct Source {
    std::FILE* file = nullptr;
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;  // the next byte of `bytes`
};

// ---- JPEG

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

void JpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    err->mgr.format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings pass (slightly damaged files still show), but a file that ends
// early is an error rather than a picture padded with gray.
void JpegMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (level < 0 && err->mgr.msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

struct JpegHeader {
    int width, height, components;
    J_COLOR_SPACE space;
    bool adobeInverted;
};

// Returns 0, or 1 after a library error (message in err).
int JpegReadHeader(jpeg_decompress_struct* cinfo, JpegError* err, Source* src, JpegHeader* h)
{
    if (setjmp(err->jump)) return 1;
    jpeg_create_decompress(cinfo);
    if (src->file) jpeg_stdio_src(cinfo, src->file);
    else jpeg_mem_src(cinfo, src->bytes.data(), static_cast<unsigned long>(src->bytes.size()));
    jpeg_read_header(cinfo, TRUE);
    const J_COLOR_SPACE in = cinfo->jpeg_color_space;
    if (in == JCS_GRAYSCALE) cinfo->out_color_space = JCS_GRAYSCALE;
    else if (in == JCS_CMYK || in == JCS_YCCK) cinfo->out_color_space = JCS_CMYK;
    else cinfo->out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(cinfo);
    *h = {static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height), cinfo->output_components,
          cinfo->out_color_space, cinfo->saw_Adobe_marker != 0};
    return 0;
}

int JpegStart(jpeg_decompress_struct* cinfo, JpegError* err)
{
    if (setjmp(err->jump)) return 1;
    jpeg_start_decompress(cinfo);
    return 0;
}

int JpegReadRow(jpeg_decompress_struct* cinfo, JpegError* err, JSAMPROW row)
{
    if (setjmp(err->jump)) return 1;
    jpeg_read_scanlines(cinfo, &row, 1);
    return 0;
}

int JpegFinish(jpeg_decompress_struct* cinfo, JpegError* err)
{
    if (setjmp(err->jump)) return 1;
    jpeg_finish_decompress(cinfo);
    return 0;
}

// ---- PNG

struct PngState {
    char message[256];
};

void PngErrorFn(png_structp png, png_const_charp msg)
{
    auto* st = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(st->message, sizeof st->message, "%s", msg);
    png_longjmp(png, 1);
}

void PngWarningFn(png_structp, png_const_charp) {}

void PngReadMemory(png_structp png, png_bytep out, std::size_t n)
{
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    // The text libpng's own file reader gives when the file ends early.
    if (n > src->bytes.size() - src->pos) png_error(png, "Read Error");
    std::memcpy(out, src->bytes.data() + src->pos, n);
    src->pos += n;
}

// Ancillary chunks the conversion has no use for. They are skipped unread, so
// a text or profile that lies about its length, or inflates to gigabytes,
// costs nothing; tRNS stays (a few bytes at most).
// libpng takes the names five bytes apart, each ending in a NUL.
constexpr png_byte kPngSkipped[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
                                   "sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
// The most libpng allocates for one chunk, or inflates one to, should a chunk
// the list above misses be read after all.
constexpr png_alloc_size_t kPngChunkMax = png_alloc_size_t{8} << 20;

struct PngHeader {
    png_uint_32 width, height;
    int colorType;
    bool interlaced;
    std::vector<TPaletteEntry> palette;
};

int PngReadHeader(png_structp png, png_infop info, Source* src, PngHeader* h)
{
    if (setjmp(png_jmpbuf(png))) return 1;
    if (src->file) png_init_io(png, src->file);
    else png_set_read_fn(png, src, PngReadMemory);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, kPngChunkMax);
    png_set_chunk_cache_max(png, 64);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kPngSkipped, sizeof kPngSkipped / 5);
    png_read_info(png, info);
    int depth, interlace;
    png_get_IHDR(png, info, &h->width, &h->height, &depth, &h->colorType, &interlace, nullptr, nullptr);
    h->interlaced = interlace != PNG_INTERLACE_NONE;
    png_set_scale_16(png);
    png_set_packing(png);
    if (h->colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Transparency goes, the stored colours stay.
    if (h->colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if (h->colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (h->colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp pal = nullptr;
        int n = 0;
        png_get_PLTE(png, info, &pal, &n);
        h->palette.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) h->palette[i] = {pal[i].red, pal[i].green, pal[i].blue};
    }
    return 0;
}

int PngReadPixels(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) return 1;
    png_read_image(png, rows);
    png_read_end(png, info);
    return 0;
}

int PngReadRow(png_structp png, png_bytep row)
{
    if (setjmp(png_jmpbuf(png))) return 1;
    png_read_row(png, row, nullptr);
    return 0;
}

int PngReadEnd(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png))) return 1;
    png_read_end(png, info);
    return 0;
}

int GifReadMemory(GifFileType* gif, GifByteType* out, int n)
{
    auto* src = static_cast<Source*>(gif->UserData);
    const std::size_t k = std::min(static_cast<std::size_t>(n < 0 ? 0 : n), src->bytes.size() - src->pos);
    if (k) std::memcpy(out, src->bytes.data() + src->pos, k);
    src->pos += k;
    return static_cast<int>(k);
}

[[noreturn]] void GifFail(int code)
{
    // giflib reports a file that ends early as a failed read, or with no code;
    // opened from memory, one that ends in the screen's colour map as having
    // no screen descriptor.
    if (code == 0 || code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON || code == D_GIF_ERR_NO_SCRN_DSCR)
        throw EngineError(ErrorCause::Truncated);
    const char* text = GifErrorString(code);
    throw EngineError(ErrorCause::GifError, text ? text : std::to_string(code));
}

// The decoders proper, one for files and bytes in memory alike. Each reads
// its header and checks the size when made, then hands over rows from the
// top down.

// A whole picture from a decoder's rows.
TBitmap ReadWhole(TTopDownRows& rows)
{
    TBitmap bmp(rows.Width(), rows.Height(), rows.PixelFormat());
    if (rows.PixelFormat() == pf8bit) bmp.Palette() = rows.Palette();
    for (int y = 0; y < rows.Height(); ++y) rows.ReadRowDown(bmp.ScanLine(y));
    return bmp;
}

class TJpegDecoder final : public TTopDownRows {
public:
    TJpegDecoder(FilePtr file, std::span<const std::uint8_t> bytes) : file_(std::move(file))
    {
        src_.file = file_.get();
        src_.bytes = bytes;
        jpeg_decompress_struct& cinfo = state_.cinfo;
        JpegError& err = state_.err;
        cinfo.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = JpegErrorExit;
        err.mgr.emit_message = JpegMessage;
        if (JpegReadHeader(&cinfo, &err, &src_, &h_)) Fail();
        CheckImageSize(static_cast<std::uint64_t>(h_.width), static_cast<std::uint64_t>(h_.height));
        if (h_.space == JCS_GRAYSCALE) palette_ = GrayPalette(256);
        if (h_.space == JCS_CMYK) cmyk_.resize(static_cast<std::size_t>(h_.width) * 4);
        if (JpegStart(&cinfo, &err)) Fail();
    }
    TJpegDecoder(const TJpegDecoder&) = delete;
    TJpegDecoder& operator=(const TJpegDecoder&) = delete;

    int Width() const override { return h_.width; }
    int Height() const override { return h_.height; }
    TPixelFormat PixelFormat() const override { return h_.space == JCS_GRAYSCALE ? pf8bit : pf24bit; }
    const std::vector<TPaletteEntry>& Palette() const override { return palette_; }

    void ReadRowDown(std::uint8_t* row) override
    {
        jpeg_decompress_struct& cinfo = state_.cinfo;
        if (JpegReadRow(&cinfo, &state_.err, cmyk_.empty() ? row : cmyk_.data())) Fail();
        if (!cmyk_.empty()) {
            // Adobe writes CMYK inverted; the product with K gives the colour.
            std::uint8_t* dst = row;
            for (int x = 0; x < h_.width; ++x, dst += 3) {
                const std::uint8_t* p = cmyk_.data() + 4 * x;
                dst[0] = static_cast<std::uint8_t>(p[2] * p[3] / 255);
                dst[1] = static_cast<std::uint8_t>(p[1] * p[3] / 255);
                dst[2] = static_cast<std::uint8_t>(p[0] * p[3] / 255);
            }
        }
        if (cinfo.output_scanline < cinfo.output_height) return;
        if (JpegFinish(&cinfo, &state_.err)) Fail();
        if (state_.err.truncated) throw EngineError(ErrorCause::Truncated);
    }

private:
    [[noreturn]] void Fail() { throw EngineError(ErrorCause::JpegError, state_.err.message); }

    // Released by the library's own call, even when the constructor fails.
    struct State {
        jpeg_decompress_struct cinfo{};
        JpegError err{};
        ~State() { jpeg_destroy_decompress(&cinfo); }
    };
    FilePtr file_;  // outlives the decoder that reads it
    Source src_;
    State state_;
    JpegHeader h_{};
    std::vector<TPaletteEntry> palette_;
    std::vector<std::uint8_t> cmyk_;
};

class TPngDecoder final : public TTopDownRows {
public:
    TPngDecoder(FilePtr file, std::span<const std::uint8_t> bytes) : file_(std::move(file))
    {
        src_.file = file_.get();
        src_.bytes = bytes;
        png_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st_, PngErrorFn, PngWarningFn);
        if (!png_.png) throw EngineError(ErrorCause::OutOfMemory);
        png_.info = png_create_info_struct(png_.png);
        if (!png_.info) throw EngineError(ErrorCause::OutOfMemory);
        if (PngReadHeader(png_.png, png_.info, &src_, &h_)) Fail();
        CheckImageSize(h_.width, h_.height);
        color_ = h_.colorType == PNG_COLOR_TYPE_RGB || h_.colorType == PNG_COLOR_TYPE_RGB_ALPHA;
        if (h_.colorType == PNG_COLOR_TYPE_PALETTE) palette_ = h_.palette;
        else if (!color_) palette_ = GrayPalette(256);
    }
    TPngDecoder(const TPngDecoder&) = delete;
    TPngDecoder& operator=(const TPngDecoder&) = delete;

    int Width() const override { return static_cast<int>(h_.width); }
    int Height() const override { return static_cast<int>(h_.height); }
    TPixelFormat PixelFormat() const override { return color_ ? pf24bit : pf8bit; }
    const std::vector<TPaletteEntry>& Palette() const override { return palette_; }
    // Interlaced rows are complete only after the last pass: ReadImage then.
    bool Interlaced() const { return h_.interlaced; }

    void ReadRowDown(std::uint8_t* row) override
    {
        if (PngReadRow(png_.png, row)) Fail();
        if (++rowsRead_ == h_.height && PngReadEnd(png_.png, png_.info)) Fail();
    }
    void ReadImage(TBitmap& bmp)
    {
        std::vector<png_bytep> rows(h_.height);
        for (png_uint_32 y = 0; y < h_.height; ++y) rows[y] = bmp.ScanLine(static_cast<int>(y));
        if (PngReadPixels(png_.png, png_.info, rows.data())) Fail();
    }

private:
    // libpng's own reader says only "Read Error" when the file ends early.
    [[noreturn]] void Fail()
    {
        if (std::strcmp(st_.message, "Read Error") == 0) throw EngineError(ErrorCause::Truncated);
        throw EngineError(ErrorCause::PngError, st_.message);
    }

    struct Handles {
        png_structp png = nullptr;
        png_infop info = nullptr;
        ~Handles() { png_destroy_read_struct(&png, &info, nullptr); }
    };
    FilePtr file_;
    Source src_;
    PngState st_{};
    Handles png_;
    PngHeader h_{};
    bool color_ = false;
    std::vector<TPaletteEntry> palette_;
    png_uint_32 rowsRead_ = 0;
};

TBitmap LoadPng(TPngDecoder& d)
{
    if (!d.Interlaced()) return ReadWhole(d);
    TBitmap bmp(d.Width(), d.Height(), d.PixelFormat());
    if (d.PixelFormat() == pf8bit) bmp.Palette() = d.Palette();
    d.ReadImage(bmp);
    return bmp;
}

// The first frame on the logical screen. Rows outside the frame, and its
// transparent pixels, are the background colour.
class TGifDecoder final : public TTopDownRows {
public:
    // Takes the open file over.
    explicit TGifDecoder(GifFileType* gif) : close_{gif}, gif_(gif)
    {
        transparent_ = FindFirstImage();
        CheckFrame();
        MakePalette();
        line_.resize(static_cast<std::size_t>(gif->Image.Width));
    }
    TGifDecoder(const TGifDecoder&) = delete;
    TGifDecoder& operator=(const TGifDecoder&) = delete;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    TPixelFormat PixelFormat() const override { return pf8bit; }
    const std::vector<TPaletteEntry>& Palette() const override { return palette_; }
    bool Interlaced() const { return gif_->Image.Interlace; }
    std::uint8_t Background() const { return background_; }
    const GifImageDesc& Frame() const { return gif_->Image; }

    // Rows of a frame that is not interlaced.
    void ReadRowDown(std::uint8_t* row) override
    {
        const GifImageDesc& d = gif_->Image;
        const long y = next_++;
        std::memset(row, background_, static_cast<std::size_t>(width_));
        if (y >= d.Top && y < static_cast<long>(d.Top) + d.Height) ReadFrameLine(row + d.Left);
    }
    // The frame's next line in the file's order, into its place in a row.
    void ReadFrameLine(std::uint8_t* dst)
    {
        const GifImageDesc& d = gif_->Image;
        if (DGifGetLine(gif_, line_.data(), d.Width) == GIF_ERROR) Fail();
        for (int x = 0; x < d.Width; ++x)
            dst[x] = line_[static_cast<std::size_t>(x)] == transparent_ ? background_ : line_[static_cast<std::size_t>(x)];
    }

private:
    [[noreturn]] void Fail() { GifFail(gif_->Error); }

    // Reads up to the first image's descriptor, taking the transparent
    // colour from a graphics control block on the way.
    int FindFirstImage()
    {
        int transparent = NO_TRANSPARENT_COLOR;
        GifRecordType type;
        do {
            if (DGifGetRecordType(gif_, &type) == GIF_ERROR) Fail();
            if (type == EXTENSION_RECORD_TYPE) {
                int code;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(gif_, &code, &ext) == GIF_ERROR) Fail();
                if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                    GraphicsControlBlock gcb;
                    if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
                }
                while (ext) {
                    if (DGifGetExtensionNext(gif_, &ext) == GIF_ERROR) Fail();
                }
            }
        } while (type != IMAGE_DESC_RECORD_TYPE && type != TERMINATE_RECORD_TYPE);
        if (type == TERMINATE_RECORD_TYPE) throw EngineError(ErrorCause::GifNoImage);
        if (DGifGetImageDesc(gif_) == GIF_ERROR) Fail();
        return transparent;
    }

    // The frame and the screen it lies on, before any row is allocated: the
    // picture covers both, within the limits.
    void CheckFrame()
    {
        const GifImageDesc& d = gif_->Image;
        // An image of no pixels has no rows to fill.
        if (d.Width <= 0 || d.Height <= 0) throw EngineError(ErrorCause::GifEmpty, std::to_string(d.Width), std::to_string(d.Height));
        const long right = static_cast<long>(d.Left) + d.Width, bottom = static_cast<long>(d.Top) + d.Height;
        const long W = std::max<long>(gif_->SWidth, right), H = std::max<long>(gif_->SHeight, bottom);
        CheckImageSize(static_cast<std::uint64_t>(W), static_cast<std::uint64_t>(H));
        width_ = static_cast<int>(W), height_ = static_cast<int>(H);
    }

    // The frame's colour map, or the screen's, and the background's index.
    void MakePalette()
    {
        const GifImageDesc& d = gif_->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
        if (map)
            for (int i = 0; i < map->ColorCount; ++i)
                palette_.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
        else
            palette_ = GrayPalette(256);
        // The background colour is an entry of the global map; with a local map
        // it is added (or, in a full map, its nearest entry is taken).
        TPaletteEntry background{};
        if (gif_->SColorMap && gif_->SBackGroundColor < gif_->SColorMap->ColorCount) {
            const GifColorType& c = gif_->SColorMap->Colors[gif_->SBackGroundColor];
            background = {c.Red, c.Green, c.Blue};
        } else if (!palette_.empty()) {
            background = palette_[0];
        }
        std::size_t bgIndex = 0;
        long best = -1;
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            const long dist = std::labs(long{palette_[i].R} - background.R) + std::labs(long{palette_[i].G} - background.G) +
                              std::labs(long{palette_[i].B} - background.B);
            if (best < 0 || dist < best) best = dist, bgIndex = i;
        }
        if (best != 0 && palette_.size() < 256) bgIndex = palette_.size(), palette_.push_back(background);
        background_ = static_cast<std::uint8_t>(bgIndex);
    }

    struct Close {
        GifFileType* g;
        ~Close() { DGifCloseFile(g, nullptr); }
    } close_;
    GifFileType* gif_;
    int transparent_ = NO_TRANSPARENT_COLOR;
    int width_ = 0, height_ = 0;
    std::vector<TPaletteEntry> palette_;
    std::uint8_t background_ = 0;
    std::vector<GifPixelType> line_;
    long next_ = 0;
};

TBitmap LoadGif(TGifDecoder& d)
{
    if (!d.Interlaced()) return ReadWhole(d);
    TBitmap bmp(d.Width(), d.Height(), pf8bit);
    bmp.Palette() = d.Palette();
    for (int y = 0; y < d.Height(); ++y) std::memset(bmp.ScanLine(y), d.Background(), static_cast<std::size_t>(d.Width()));
    const GifImageDesc& f = d.Frame();
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (long row = kStart[pass]; row < f.Height; row += kStep[pass])
            d.ReadFrameLine(bmp.ScanLine(static_cast<int>(f.Top + row)) + f.Left);
    return bmp;
}

GifFileType* OpenGifFile(const std::string& path)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        if (error == D_GIF_ERR_OPEN_FAILED) throw EngineError(ErrorCause::FileOpen, path, SystemReason());
        GifFail(error);
    }
    return gif;
}

}  // namespace

TBitmap LoadJpegFile(const std::string& path)
{
    TJpegDecoder d(OpenRead(path), {});
    return ReadWhole(d);
}

TBitmap LoadJpeg(std::span<const std::uint8_t> bytes)
{
    TJpegDecoder d(nullptr, bytes);
    return ReadWhole(d);
}

TBitmap LoadPngFile(const std::string& path)
{
    TPngDecoder d(OpenRead(path), {});
    return LoadPng(d);
}

TBitmap LoadPng(std::span<const std::uint8_t> bytes)
{
    TPngDecoder d(nullptr, bytes);
    return LoadPng(d);
}

TBitmap LoadGifFile(const std::string& path)
{
    TGifDecoder d(OpenGifFile(path));
    return LoadGif(d);
}

TBitmap LoadGif(std::span<const std::uint8_t> bytes)
{
    Source src;
    src.bytes = bytes;
    int error = 0;
    GifFileType* gif = DGifOpen(&src, GifReadMemory, &error);
    if (!gif) GifFail(error);
    TGifDecoder d(gif);
    return LoadGif(d);
}

std::unique_ptr<TRowSource> OpenJpegRows(const std::string& path)
{
    TJpegDecoder d(OpenRead(path), {});
    return std::make_unique<TSpilledRows>(d);
}

std::unique_ptr<TRowSource> OpenPngRows(const std::string& path)
{
    TPngDecoder d(OpenRead(path), {});
    if (d.Interlaced()) return nullptr;
    return std::make_unique<TSpilledRows>(d);
}

std::unique_ptr<TRowSource> OpenGifRows(const std::string& path)
{
    TGifDecoder d(OpenGifFile(path));
    if (d.Interlaced()) return nullptr;
    return std::make_unique<TSpilledRows>(d);
}

}  // namespace lorvane
