// The row road: pictures handed to the writer a row at a time must give the
// documents the bitmap road gives, and fail where it fails, the same way.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "app/Batch.h"
#include "common/BmpBuilder.h"
#include "common/Bytes.h"
#include "common/TempDir.h"
#include "common/TiffBuilder.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(LORVANE_TEST_DATA);

// The document without its creation date, the minute it was written.
std::string WithoutDate(const std::string& eps)
{
    std::istringstream in(eps);
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("%%CreationDate:", 0) != 0) out += line + "\n";
    return out;
}

struct Road {
    TConvertResult result;
    std::string document;  // empty when nothing was written
    std::vector<std::string> files;  // what the output folder holds afterwards
};

Road Convert(const std::string& picture, TConvertOptions options, bool stream, const fs::path& out)
{
    options.StreamRows = stream;
    fs::create_directories(out);
    Road road{ConvertFile(picture, out.string(), options), {}, {}};
    if (fs::exists(road.result.output)) road.document = ReadFileText(road.result.output);
    road.files = ListDir(out);
    return road;
}

// Bytes that look like picture data, the same for the same seed.
Bytes Noise(std::size_t n, std::uint32_t seed)
{
    Bytes b(n);
    for (auto& v : b) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(seed >> 24);
    }
    return b;
}

std::vector<TPaletteEntry> Colors(std::size_t n)
{
    std::vector<TPaletteEntry> p(n);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = {static_cast<std::uint8_t>(37 * i), static_cast<std::uint8_t>(255 - 11 * i), static_cast<std::uint8_t>(90 + 5 * i)};
    return p;
}

// A BMP with the 40-byte header (and the masks after it for bit fields); a
// negative height runs top-down.
Bytes Bmp(int w, int h, unsigned bits, std::uint32_t compression, const std::vector<TPaletteEntry>& palette,
          const Bytes& pixels, const std::vector<std::uint32_t>& masks = {})
{
    return BmpFile({.width = w, .height = h, .bits = bits, .compression = compression, .palette = palette, .masks = masks},
                   pixels);
}

// A Targa file; descriptor bit 5 runs top-down, bit 4 right to left.
Bytes Tga(unsigned type, unsigned w, unsigned h, unsigned depth, unsigned descriptor, const Bytes& pixels,
          const Bytes& map = {}, unsigned mapEntries = 0)
{
    ByteBuilder b;
    b.u8(0).u8(mapEntries ? 1 : 0).u8(type).u16(0).u16(mapEntries).u8(mapEntries ? 24 : 0);
    b.u16(0).u16(0).u16(w).u16(h).u8(depth).u8(descriptor);
    return b.bytes(map).bytes(pixels).b;
}

// Run-length Targa rows of w pixels of ps bytes: each row a run of two
// pixels, then the rest raw.
Bytes TgaRunLength(unsigned w, unsigned h, unsigned ps, std::uint32_t seed)
{
    ByteBuilder b;
    for (unsigned y = 0; y < h; ++y) {
        b.u8(0x81).bytes(Noise(ps, seed + y));
        b.u8(w - 3).bytes(Noise((w - 2) * ps, seed + 100 + y));
    }
    return b.b;
}

void Save(const fs::path& path, const Bytes& bytes) { WriteFileBytes(path.string(), std::string(bytes.begin(), bytes.end())); }

// A frame of 5 x 3 at (2, 3) on a screen of 9 x 7, not interlaced, index 3
// transparent: rows above, below and beside the frame are background.
void SaveGifFrame(const fs::path& path)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    GifColorType colors[4] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {90, 90, 90}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 9, 7, 2, 1, map);
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = 3;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 2, 3, 5, 3, false, nullptr);
    for (int y = 0; y < 3; ++y) {
        GifPixelType line[5];
        for (int x = 0; x < 5; ++x) line[x] = static_cast<GifPixelType>((x + y) % 4);
        EGifPutLine(gif, line, 5);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
}

// An RGB PNG of w x h: with enough rows, its rows pass through the
// temporary file in several blocks.
void SavePng(const fs::path& path, unsigned w, unsigned h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGB;
    const Bytes pixels = Noise(std::size_t{w} * h * 3, 7);
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
}

Bytes Lzw(const Bytes& raw)
{
    TLzwCompress z;
    z.LzwCompress(raw);
    return z.Data();
}

// An 8-bit gray TIFF of w x h in strips of rps rows, LZW or not; damage
// changes the strips as they are stored; with firstAtEnd the first strip's
// offset points 5 bytes before the end of the file.
Bytes GrayTiff(int w, int h, int rps, bool lzw, const std::function<void(std::size_t, Bytes&)>& damage = {},
               bool firstAtEnd = false)
{
    const Bytes pixels = Noise(static_cast<std::size_t>(w) * h, 3);
    TiffBuilder t;
    std::vector<std::uint32_t> offsets, counts;
    for (int y = 0; y < h; y += rps) {
        const int rows = std::min(rps, h - y);
        Bytes strip(pixels.begin() + y * w, pixels.begin() + (y + rows) * w);
        if (lzw) strip = Lzw(strip);
        counts.push_back(static_cast<std::uint32_t>(strip.size()));
        if (damage) damage(offsets.size(), strip);
        offsets.push_back(t.data(strip));
    }
    auto build = [&] {
        TiffBuilder u = t;
        u.longTag(256, w).longTag(257, h).shortTag(258, 8).shortTag(259, lzw ? 5 : 1).shortTag(262, 1);
        u.tag(273, 4, offsets).longTag(278, rps).tag(279, 4, counts);
        return u.build();
    };
    if (!firstAtEnd) return build();
    offsets[0] = static_cast<std::uint32_t>(build().size() - 5);
    return build();
}

// Pictures of the kinds the fixtures lack: top-down BMP and Targa, run
// lengths that skip rows, bit fields of no usual layout, a GIF frame smaller
// than its screen, a PNG of several spill blocks.
std::vector<fs::path> MakePictures(const fs::path& dir)
{
    std::vector<fs::path> made;
    auto save = [&](const char* name, const Bytes& bytes) {
        made.push_back(dir / name);
        Save(made.back(), bytes);
    };
    save("bmp-topdown-24.bmp", Bmp(5, -3, 24, 0, {}, Noise(BmpStride(5, 24) * 3, 1)));
    save("bmp-topdown-4.bmp", Bmp(5, -4, 4, 0, Colors(16), Noise(BmpStride(5, 4) * 4, 2)));
    save("bmp-topdown-1.bmp", Bmp(11, -3, 1, 0, Colors(2), Noise(BmpStride(11, 1) * 3, 3)));
    save("bmp-fields-444.bmp", Bmp(3, 2, 16, 3, {}, Noise(BmpStride(3, 16) * 2, 4), {0x0F00, 0x00F0, 0x000F}));
    // RLE8, 6 x 6: a run and an absolute run; a delta two rows up; a run cut
    // at the row's end; the end of the bitmap before the top row.
    save("bmp-rle8-delta.bmp", Bmp(6, 6, 8, 1, Colors(8),
                                   {3, 1, 0, 3, 2, 3, 4, 0, 0, 0,  //
                                    0, 2, 2, 2, 2, 5, 10, 6, 0, 0, 6, 7, 0, 1}));
    // RLE4, 7 x 3: a run of two alternating indexes; an odd absolute run and a run.
    save("bmp-rle4.bmp", Bmp(7, 3, 4, 2, Colors(16), {7, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 2, 0x99, 0, 0, 0, 1}));
    save("tga-topdown-24.tga", Tga(2, 5, 4, 24, 0x20, Noise(5 * 4 * 3, 5)));
    save("tga-topdown-rle-24.tga", Tga(10, 6, 4, 24, 0x20, TgaRunLength(6, 4, 3, 6)));
    save("tga-topdown-rle-cmap.tga", Tga(9, 6, 3, 8, 0x20, TgaRunLength(6, 3, 1, 7), Noise(256 * 3, 8), 256));
    save("tga-mirrored-16.tga", Tga(2, 5, 3, 16, 0x10, Noise(5 * 3 * 2, 9)));
    save("tga-topdown-mirrored-32.tga", Tga(2, 4, 3, 32, 0x38, Noise(4 * 3 * 4, 10)));
    save("tif-gray-lzw-strips.tif", GrayTiff(9, 10, 3, true));
    made.push_back(dir / "gif-frame.gif");
    SaveGifFrame(made.back());
    made.push_back(dir / "png-blocks.png");
    SavePng(made.back(), 700, 600);
    return made;
}

// Whether a fixture's kind is one the row road reads: all but PCX,
// interlaced PNG and GIF, and the TIFF files the own decoder refuses.
bool Streams(const fs::path& picture)
{
    const std::string name = picture.filename().string();
    std::string ext = picture.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext != ".pcx" && name.find("interlaced") == std::string::npos && name.rfind("refused-", 0) != 0;
}

struct Options {
    const char* name;
    TConvertOptions options;
};
const Options kOptions[] = {
    {"gray LZW", {}},
    {"colour Flate", {.Compress = true, .Color = true, .Flate = true, .LanguageLevel = 3}},
    {"inverted uncompressed", {.Compress = false, .Color = false, .Invert = true}},
    {"gray LZW, decoding beside encoding", {.Threads = 2}},
};

}  // namespace

TEST(RowRoad, WritesTheDocumentsOfTheBitmapRoad)
{
    TempDir dir;
    const fs::path made = dir.path() / "made";
    fs::create_directories(made);
    std::vector<fs::path> pictures = MakePictures(made);
    const std::set<std::string> checked = {"e2e", "tga", "pcx", "tiff", "made"};
    for (const char* folder : {"e2e", "tga", "pcx", "tiff", "tiff-breadth", "tiff-breadth/damaged"})
        for (const auto& entry : fs::directory_iterator(kData / folder))
            if (entry.is_regular_file() && FileType(entry.path().string()) >= 0) pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());

    int streamed = 0, n = 0;
    for (const auto& picture : pictures) {
        const std::string folder = picture.parent_path().filename().string();
        SCOPED_TRACE(folder + "/" + picture.filename().string());
        for (const auto& [name, options] : kOptions) {
            SCOPED_TRACE(name);
            const fs::path out = dir.path() / std::to_string(n++);
            const Road rows = Convert(picture.string(), options, true, out / "rows");
            const Road whole = Convert(picture.string(), options, false, out / "whole");
            EXPECT_FALSE(whole.result.streamed);
            EXPECT_EQ(rows.result.ok, whole.result.ok);
            EXPECT_EQ(rows.result.cause, whole.result.cause);
            EXPECT_EQ(rows.result.Reason(), whole.result.Reason());
            EXPECT_EQ(rows.result.pixels, whole.result.pixels);
            EXPECT_EQ(rows.files, whole.files);
            EXPECT_EQ(WithoutDate(rows.document), WithoutDate(whole.document));
            if (!whole.result.ok) continue;
            if (checked.contains(folder)) {
                EXPECT_EQ(rows.result.streamed, Streams(picture));
            }
            streamed += rows.result.streamed;
        }
    }
    EXPECT_GT(streamed, 150);
}

TEST(RowRoad, OtherRoadsStayWhole)
{
    // Turning needs the whole picture, and the raster writers take bitmaps.
    TempDir dir;
    const std::string png = (kData / "e2e" / "png-rgb.png").string();
    TConvertOptions turned;
    turned.Rotate = trLeft;
    EXPECT_FALSE(ConvertFile(png, dir.path().string(), turned).streamed);
    TConvertOptions tif;
    tif.Format = TOutputFormat::Tif;
    const TConvertResult r = ConvertFile(png, dir.path().string(), tif);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.streamed);
    EXPECT_TRUE(ConvertFile(png, dir.path().string(), {}).streamed);
}

TEST(RowRoad, WithoutRoomForTheTemporaryMemoryWillDo)
{
    // JPEG rows are turned around in a temporary file; BMP rows need none.
    TempDir dir;
    const std::string blocked = dir.file("not-a-folder");
    WriteFileBytes(blocked, "x");
    struct Restore {
        std::optional<std::string> saved;
        ~Restore()
        {
            if (saved) ::setenv("TMPDIR", saved->c_str(), 1);
            else ::unsetenv("TMPDIR");
        }
    } restore{std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt};
    ::setenv("TMPDIR", blocked.c_str(), 1);
    const TConvertResult jpeg = ConvertFile((kData / "e2e" / "jpeg-color.jpg").string(), dir.path().string(), {});
    const TConvertResult bmp = ConvertFile((kData / "e2e" / "bmp-24.bmp").string(), dir.path().string(), {});
    EXPECT_TRUE(jpeg.ok) << jpeg.Reason();
    EXPECT_FALSE(jpeg.streamed);
    EXPECT_TRUE(bmp.ok) << bmp.Reason();
    EXPECT_TRUE(bmp.streamed);
}

TEST(RowRoad, DamagedDataFailsAsOnTheBitmapRoad)
{
    // Data that fails part way: the bitmap road finds it before it writes;
    // the row road may find it with the document begun, which must then
    // vanish, leaving an older document of that name as it was.
    auto cut = [](double keep) {
        return [keep](Bytes& b) { b.resize(static_cast<std::size_t>(static_cast<double>(b.size()) * keep)); };
    };
    auto fixture = [](const char* path) {
        const auto bytes = ReadFileBytes((kData / path).string());
        return Bytes(bytes.begin(), bytes.end());
    };
    // begun: the row road finds the damage with the document begun.
    struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
        std::function<void(Bytes&)> damage;
        ErrorCause cause;
        bool begun;
    };
    const Case kCases[] = {
        {"BMP run lengths cut short", "a.bmp", fixture("e2e/bmp-8-rle.bmp"), cut(0.92), ErrorCause::Truncated, true},
        {"BMP rows cut short", "a.bmp", fixture("e2e/bmp-24.bmp"), cut(0.8), ErrorCause::DataTooShort, false},
        {"Targa run lengths cut short", "a.tga", fixture("tga/netpbm-rgb-rle.tga"), cut(0.7), ErrorCause::Truncated, true},
        {"top-down Targa cut short", "a.tga", Tga(10, 6, 4, 24, 0x20, TgaRunLength(6, 4, 3, 6)), cut(0.7),
         ErrorCause::Truncated, false},
        {"TIFF, a middle LZW strip damaged", "a.tif",
         GrayTiff(9, 10, 3, true, [](std::size_t i, Bytes& s) { if (i == 1) s.assign(s.size(), 0xFF); }), {},
         ErrorCause::TiffFailed, true},
        {"TIFF, the first strip past the end", "a.tif", GrayTiff(9, 10, 3, false, {}, true), {}, ErrorCause::TiffFailed,
         true},
        {"JPEG cut short", "a.jpg", fixture("e2e/jpeg-color.jpg"), cut(0.9), ErrorCause::Truncated, false},
        {"PNG cut short", "a.png", fixture("e2e/png-rgb.png"), cut(0.6), ErrorCause::Truncated, false},
        {"GIF cut short", "a.gif", fixture("e2e/gif-palette.gif"), cut(0.7), ErrorCause::Truncated, false},
    };
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.bytes;
        if (c.damage) c.damage(bytes);
        const fs::path picture = dir.path() / c.file;
        Save(picture, bytes);
        // Rows, rows decoded beside the encoding, and the whole picture.
        std::vector<Road> roads;
        for (unsigned road = 0; road < 3; ++road) {
            const fs::path out = dir.path() / std::to_string(road);
            fs::remove_all(out);
            fs::create_directories(out);
            WriteFileBytes((out / "a.eps").string(), "older");
            TConvertOptions options;
            options.Threads = road == 1 ? 2 : 1;
            roads.push_back(Convert(picture.string(), options, road < 2, out));
            EXPECT_EQ(ReadFileText((out / "a.eps").string()), "older");
            EXPECT_EQ(roads.back().files, std::vector<std::string>{"a.eps"});
        }
        EXPECT_EQ(roads[2].result.cause, c.cause);
        for (unsigned road = 0; road < 2; ++road) {
            SCOPED_TRACE(road);
            EXPECT_FALSE(roads[road].result.ok);
            EXPECT_EQ(roads[road].result.streamed, c.begun);
            EXPECT_EQ(roads[road].result.cause, c.cause);
            EXPECT_EQ(roads[road].result.Reason(), roads[2].result.Reason());
        }
    }
}
