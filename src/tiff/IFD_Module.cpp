/*
 * Reads and builds the first image file directory of a TIFF file. ReadHeader decides the byte
 * order and directory offset, ParseAt decodes the entries into TIFD's fields and strip tables, and
 * WriteInit derives the same fields, plus the 14 entries to write, from a bitmap. Reading goes
 * through a TTiffSource, and each count taken from the file is checked against the source's size
 * before anything is allocated for it. Parse errors are rethrown through AsTiffFailure, while
 * header failures go straight to TiffFail. GetColor turns the 16-bit colour map that ParseAt loads
 * into 8-bit components.
 */
#include "tiff/IFD_Module.h"

#include <algorithm>

#include "graphics/Bitmap.h"
#include "support/Error.h"
#include "support/Stream.h"
#include "tiff/TiffFailure.h"
#include "tiff/TiffSource.h"

namespace lorvane {

namespace {

// These are the tags ParseAt reads. Every other tag is skipped.
enum : std::uint16_t {
    tagImageWidth = 256,
    tagImageLength = 257,
    tagBitsPerSample = 258,
    tagCompression = 259,
    tagPhotometric = 262,
    tagFillOrder = 266,
    tagStripOffsets = 273,
    tagOrientation = 274,
    tagSamplesPerPixel = 277,
    tagRowsPerStrip = 278,
    tagStripByteCounts = 279,
    tagPlanarConfiguration = 284,
    tagPredictor = 317,
    tagColorMap = 320,
    tagTileOffsets = 324,
};

// Bytes of one value of a field type.
unsigned TypeWidth(std::uint16_t type)
{
    // Types the switch does not name, LONG among them, count as four bytes.
    switch (type) {
    case 1:  // BYTE
    case 2:  // ASCII
    case 6:  // SBYTE
    case 7:  // UNDEFINED
        return 1;
    case 3:  // SHORT
    case 8:  // SSHORT
        return 2;
    default: return 4;
    }
}

// The first n values of an entry: in the entry itself when they all fit into
// its 4 bytes, otherwise at the offset it holds.
std::vector<std::uint32_t> Values(TTiffSource& src, ByteOrder order, const TTag& t, std::size_t n)
{
    const unsigned w = TypeWidth(t.DataType);
    // Nothing is allocated for values the file cannot hold.
    if (std::uint64_t{n} * w > src.Size()) TiffFail(ErrorCause::Truncated);
    std::vector<std::uint8_t> raw(n * w);
    // The values sit inline when count times width fits in 4 bytes. Two SHORTs (4 bytes) are
    // inline; three SHORTs (6 bytes) are read from the offset.
    if (std::uint64_t{t.DataLength} * w <= 4) {
        // The n values asked for must fit those 4 bytes too, or the read fails as truncated.
        if (n * w > 4) TiffFail(ErrorCause::Truncated);
        std::copy_n(t.Inline, n * w, raw.begin());
    } else {
        src.ReadAt(t.DataOrPointer, raw.data(), raw.size());
    }
    ByteReader in(raw, order);
    std::vector<std::uint32_t> v(n);
    // The width picks the reader, and u16 and u32 follow the byte order handed to the ByteReader.
    for (auto& value : v) value = w == 1 ? in.u8() : w == 2 ? in.u16() : in.u32();
    return v;
}

std::uint32_t First(TTiffSource& src, ByteOrder order, const TTag& t)
{
    // An entry with no values gives 0 and reads nothing.
    if (t.DataLength == 0) return 0;
    return Values(src, order, t, 1)[0];
}

}  // namespace

// The header: "II" (little-endian) or "MM" (big-endian), 42, the directory
// offset. Returns the byte order and the offset, or fails as not a TIFF file.
static ByteOrder ReadHeader(TTiffSource& source, std::uint32_t* directory)
{
    std::uint8_t head[8] = {};
    try {
        // A file shorter than 8 bytes has only its first 4 read. The rest of head stays zero, so
        // the directory offset reads as 0. A file shorter than 4 bytes fails the read and is
        // reported as not TIFF.
        source.ReadAt(0, head, std::min<std::uint64_t>(source.Size(), 8) == 8 ? 8 : 4);
    } catch (const EngineError&) {
        TiffFail(ErrorCause::TiffNotTiff);
    }
    ByteReader in(head);
    const std::uint8_t first = in.u8(), second = in.u8();
    const bool ii = first == 'I' && second == 'I', mm = first == 'M' && second == 'M';
    // A file that is neither "II" nor "MM" is read as little-endian, which makes its version
    // readable before the check below.
    in.setOrder(mm ? ByteOrder::Big : ByteOrder::Little);
    const std::uint16_t version = in.u16();
    // Version 43 is the BigTIFF marker, and it is reported on its own before the general check.
    if ((ii || mm) && version == 43) TiffFail(ErrorCause::TiffBigTiff);
    if (!(ii || mm) || version != 42) TiffFail(ErrorCause::TiffNotTiff);
    *directory = in.u32();
    return in.order();
}

TIFD TIFD::Parse(TTiffSource& source)
{
    TIFD ifd;
    std::uint32_t directory = 0;
    // BigEndian keeps the order so that ParseAt can rebuild it.
    ifd.BigEndian = ReadHeader(source, &directory) == ByteOrder::Big;
    try {
        ifd.ParseAt(source, directory, true);
    } catch (const EngineError& e) {
        throw AsTiffFailure(e);
    }
    return ifd;
}

TIFD TIFD::CreateFromFile(TFileStream& hFile)
{
    TStreamSource src(hFile);
    return Parse(src);
}

TIFD TIFD::CreateFromStream(TStream& inStream)
{
    TStreamSource src(inStream);
    return Parse(src);
}

TIFD TIFD::ReadCreate(std::span<const std::uint8_t> VirtFile, std::uint32_t Shift)
{
    TMemorySource src(VirtFile);
    TIFD ifd;
    std::uint32_t headerDirectory = 0;
    ifd.BigEndian = ReadHeader(src, &headerDirectory) == ByteOrder::Big;
    try {
        // Shift takes the place of the header's offset. The header is still read for the byte
        // order and to reject files that are not TIFF. The palette is marked as not owned.
        ifd.ParseAt(src, Shift, false);
    } catch (const EngineError& e) {
        throw AsTiffFailure(e);
    }
    return ifd;
}

// Directory: entry count (2), entries of 12 bytes (tag 2, type 2, count 4,
// value or offset 4), offset of the next directory (4).
void TIFD::ParseAt(TTiffSource& src, std::uint32_t directory, bool ownPalette)
{
    const ByteOrder o = BigEndian ? ByteOrder::Big : ByteOrder::Little;
    std::uint8_t countBytes[2];
    // The two-byte count comes first, because it sets how much of the directory to read.
    src.ReadAt(directory, countBytes, 2);
    const std::size_t n = ByteReader(countBytes, o).u16();
    // For example, 100 entries need 100 * 12 + 4 = 1204 bytes, checked against the size before the
    // buffer is allocated.
    if (n * 12 + 4 > src.Size()) TiffFail(ErrorCause::Truncated);
    std::vector<std::uint8_t> raw(n * 12 + 4);
    src.ReadAt(std::uint64_t{directory} + 2, raw.data(), raw.size());
    ByteReader in(raw, o);
    std::vector<TTag> tags(n);
    for (TTag& t : tags) {
        t.TagType = in.u16();
        t.DataType = in.u16();
        t.DataLength = in.u32();
        const auto value = in.take(4);
        // Inline keeps the four raw bytes for the inline case in Values. DataOrPointer is the same
        // bytes decoded as an offset.
        std::copy(value.begin(), value.end(), t.Inline);
        t.DataOrPointer = ByteReader(value, o).u32();
    }
    NextIFD = in.u32();

    const TTag* offsets = nullptr;
    const TTag* counts = nullptr;
    bool tiled = false;
    for (const TTag& t : tags) {
        switch (t.TagType) {
        case tagImageWidth: Width = First(src, o, t); break;
        case tagImageLength: Lenght = First(src, o, t); break;
        case tagBitsPerSample: BitsPerSample = static_cast<std::uint16_t>(First(src, o, t)); break;
        case tagCompression: Compression = static_cast<std::uint16_t>(First(src, o, t)); break;
        case tagPhotometric: PhotometricInterpretation = static_cast<std::uint16_t>(First(src, o, t)); break;
        case tagFillOrder: FillOrder = static_cast<std::uint8_t>(First(src, o, t)); break;
        case tagStripOffsets:
            // Only the first StripOffsets entry is used. The pointer into tags stays valid because
            // the vector is not resized after this.
            if (!offsets) offsets = &t, StripOffSet = t.DataOrPointer;
            break;
        case tagOrientation: Orientation = static_cast<std::uint8_t>(First(src, o, t)); break;
        case tagSamplesPerPixel: SamplesPerPixel = static_cast<std::uint16_t>(First(src, o, t)); break;
        case tagRowsPerStrip: RowsPerStrip = First(src, o, t); break;
        case tagStripByteCounts:
            if (!counts) counts = &t, StripeByteCounts = t.DataOrPointer;
            break;
        case tagPlanarConfiguration: PlanarConfiguration = static_cast<std::uint16_t>(First(src, o, t)); break;
        case tagPredictor: Prediction = First(src, o, t) == 2; break;
        case tagColorMap: {
            ColorMap = t.DataOrPointer;
            // Three planes of 2^BitsPerSample values at most; a longer count
            // than the file can hold fails the read.
            const std::size_t volume = std::min<std::uint32_t>(t.DataLength, 3 * 65536);
            const auto values = Values(src, o, t, volume);
            VirtualPalette.assign(values.begin(), values.end());
            PaletteVolume = static_cast<std::uint32_t>(volume);
            // This is true when the palette came through Parse and false through ReadCreate.
            PaletteCreated = ownPalette;
            break;
        }
        case tagTileOffsets: tiled = true; break;
        default: break;
        }
    }
    // A stored value of 0 is taken as 1.
    if (Orientation == 0) Orientation = 1;
    if (FillOrder == 0) FillOrder = 1;
    // For example, 3 samples of 16 bits give 48. A product above 65535 is capped there.
    BitsPerPixel = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{SamplesPerPixel} * BitsPerSample, 0xFFFF));

    // Without StripOffsets, a tiled file is told apart from one that simply has no strips.
    if (!offsets) TiffFail(tiled ? ErrorCause::TiffTiled : ErrorCause::TiffNoStrips);
    StripeCount = offsets->DataLength;
    if (StripeCount == 0) TiffFail(ErrorCause::TiffNoStrips);
    // Each strip needs at least one offset in the file: a count beyond that is a lie.
    if (std::uint64_t{StripeCount} * TypeWidth(offsets->DataType) > src.Size()) TiffFail(ErrorCause::Truncated);
    OffSets = Values(src, o, *offsets, StripeCount);
    if (counts) {
        // Taken to have as many values as StripOffsets.
        TTag c = *counts;
        // With the count set to the strip count, one LONG byte count (4 bytes) is read inline,
        // while two are read from the offset.
        c.DataLength = StripeCount;
        ByteCounts = Values(src, o, c, StripeCount);
    } else {
        // Without StripByteCounts, every strip's count is 0.
        ByteCounts.assign(StripeCount, 0);
    }
    // These fields held the raw entry values until now. They become the first strip's offset and
    // count.
    StripOffSet = OffSets[0];
    StripeByteCounts = ByteCounts[0];
}

TIFD TIFD::WriteCreate(const TBitmap& Source, bool Compressing)
{
    TIFD ifd;
    ifd.WriteInit(Source, Compressing);
    ifd.PaletteCreated = false;
    return ifd;
}

void TIFD::WriteInit(const TBitmap& Source, bool Compressing)
{
    // Any depth other than 1, 4 or 8 is written as three 8-bit samples.
    const int bpp = TBitmap::BitsPerPixel(Source.PixelFormat());
    const bool rgb = bpp != 1 && bpp != 4 && bpp != 8;
    Width = static_cast<std::uint32_t>(Source.Width());
    Lenght = static_cast<std::uint32_t>(Source.Height());
    BitsPerSample = static_cast<std::uint16_t>(rgb ? 8 : bpp);
    SamplesPerPixel = rgb ? 3 : 1;
    BitsPerPixel = static_cast<std::uint16_t>(BitsPerSample * SamplesPerPixel);
    Compression = Compressing ? 5 : 1;
    PhotometricInterpretation = rgb ? 2 : 1;
    FillOrder = 1, Orientation = 1, PlanarConfiguration = 1, Prediction = false;

    // Strips of the largest whole number of rows within 32768 bytes.
    const std::uint64_t R = (std::uint64_t{Width} * BitsPerPixel + 7) / 8, T = R * Lenght;
    // Worked example for a width of 1000 at 24 bits and a height of 25. R is 3000 bytes per row,
    // and 32768 / 3000 = 10 rows, so S = 30000 and T = 75000. A row wider than 32768 bytes gets a
    // strip of its own.
    std::uint64_t S = R ? std::max<std::uint64_t>(32768 / R * R, R) : 0;
    S = std::min(S, T);
    // This rounds up: 75000 / 30000 gives 2 strips with 15000 bytes left over, so there are 3
    // strips of 10 rows each.
    StripeCount = S ? static_cast<std::uint32_t>(T / S + (T % S ? 1 : 0)) : 0;
    RowsPerStrip = S ? static_cast<std::uint32_t>(std::min<std::uint64_t>(S / R, Lenght)) : 0;
    // Several strips: the tables of their offsets and counts come first.
    const std::uint32_t first = StripeCount > 1 ? kHeaderAndDirectorySize + 8 * StripeCount : kHeaderAndDirectorySize;
    // kHeaderAndDirectorySize is 182, and 3 strips add two tables of 4 bytes each per strip. The
    // first strip therefore starts at 206, the next two at 30206 and 60206, with counts of 30000,
    // 30000 and 15000.
    OffSets.assign(StripeCount, first);
    ByteCounts.assign(StripeCount, 0);
    for (std::uint32_t i = 0; i < StripeCount; ++i) {
        OffSets[i] = static_cast<std::uint32_t>(first + i * S);
        ByteCounts[i] = static_cast<std::uint32_t>(i + 1 < StripeCount ? S : T - (StripeCount - 1) * S);
    }
    // A width or height of 0 leaves no strips, so both fields are 0.
    StripOffSet = OffSets.empty() ? 0 : OffSets[0];
    StripeByteCounts = ByteCounts.empty() ? 0 : ByteCounts[0];

    auto tag = [](std::uint16_t t, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        TTag e;
        e.TagType = t, e.DataType = type, e.DataLength = count, e.DataOrPointer = value;
        return e;
    };
    const bool many = StripeCount > 1;
    // The writer's photometric value: 0 (WhiteIsZero) for bilevel rows.
    const std::uint32_t photometric = bpp == 1 ? 0 : PhotometricInterpretation;
    // When there are several strips, entries 273 and 279 point at the offset table (at 182) and
    // the count table after it. With a single strip they hold the value itself. Index 11 is
    // StripByteCounts, which matches kByteCountsEntry.
    PTags = {
        tag(254, 4, 1, 0),
        tag(256, 3, 1, Width),
        tag(257, 3, 1, Lenght),
        tag(258, 3, 1, BitsPerSample),
        tag(259, 3, 1, Compression),
        tag(262, 3, 1, photometric),
        tag(266, 3, 1, 1),
        tag(273, 4, StripeCount, many ? kHeaderAndDirectorySize : StripOffSet),
        tag(274, 3, 1, 1),
        tag(277, 3, 1, SamplesPerPixel),
        tag(278, 3, 1, RowsPerStrip),
        tag(279, 4, StripeCount, many ? kHeaderAndDirectorySize + 4 * StripeCount : StripeByteCounts),
        tag(284, 3, 1, 1),
        tag(317, 3, 1, 1),
    };
}

std::uint8_t TIFD::GetColor(std::uint16_t ClrInd, int RGBFlag) const
{
    // The planes follow each other. For an 8-bit map, PaletteVolume is 768, so green (1) of index
    // 10 is at 256 + 10 = 266. Any index past the palette gives 0.
    const std::size_t at = static_cast<std::size_t>(RGBFlag) * ColorMapEntries() + ClrInd;
    if (at >= VirtualPalette.size()) return 0;
    // Rounded to the nearest value. 65535 gives 255, and 32896 (128 * 257) gives 128.
    return static_cast<std::uint8_t>((VirtualPalette[at] * 255u + 32767u) / 65535u);
}

}  // namespace lorvane
