// The first image file directory of a TIFF file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lorvane {

class TStream;
class TFileStream;
class TBitmap;
class TTiffSource;

// One directory entry as stored.
struct TTag {
    std::uint16_t TagType = 0;
    std::uint16_t DataType = 0;
    std::uint32_t DataLength = 0;
    std::uint32_t DataOrPointer = 0;
    std::uint8_t Inline[4] = {};  // DataOrPointer's bytes in file order
};

// Parses the first directory of a TIFF file of either byte order ("II" or
// "MM" followed by 42). Every read is checked against the file's size; a
// file that is not TIFF, a BigTIFF one (43), a tiled one, one without strips,
// or one whose tables reach past its end throws EngineError(TiffFailed, reason).
class TIFD {
public:
    static TIFD CreateFromFile(TFileStream& hFile);
    static TIFD CreateFromStream(TStream& inStream);
    // VirtFile: the whole file image; Shift: the directory offset.
    static TIFD ReadCreate(std::span<const std::uint8_t> VirtFile, std::uint32_t Shift);
    // The same from any source; the directory offset comes from the header.
    static TIFD Parse(TTiffSource& source);

    // The directory for writing Source (1, 4, 8 or 24 bits per pixel) in
    // strips of at most 32768 bytes; uncompressed strip offsets and counts
    // are final, compressed ones are set as the strips are written.
    static TIFD WriteCreate(const TBitmap& Source, bool Compressing);
    void WriteInit(const TBitmap& Source, bool Compressing);
    // The 14 entries as written, in order.
    std::vector<TTag> PTags;
    // The writer's file starts with the 8-byte header and, at offset 8, the
    // directory: its entry count, 14 entries of 12 bytes and the (empty) offset
    // of a next one. The strip tables of a file of several strips follow at
    // that size, then the strips.
    static constexpr std::uint32_t kWrittenEntries = 14;
    static constexpr std::uint32_t kHeaderAndDirectorySize = 8 + 2 + 12 * kWrittenEntries + 4;
    // StripByteCounts among PTags: the writer fills it in after compressing,
    // once the strips' sizes are known.
    static constexpr std::size_t kByteCountsEntry = 11;

    // Colour component ClrInd of plane RGBFlag (0 red, 1 green, 2 blue),
    // scaled linearly from 16 to 8 bits (c * 257 gives c back).
    std::uint8_t GetColor(std::uint16_t ClrInd, int RGBFlag) const;
    // Entries per plane of the colour map: 2^BitsPerSample.
    std::size_t ColorMapEntries() const { return PaletteVolume / 3; }

    std::vector<std::uint16_t> VirtualPalette;  // red, green, blue planes, native order
    bool PaletteCreated = false;
    std::uint32_t PaletteVolume = 0;
    bool BigEndian = false;
    std::uint32_t NextIFD = 0;
    std::uint32_t Width = 0;
    std::uint32_t Lenght = 0;
    std::uint16_t BitsPerSample = 1;
    std::uint16_t BitsPerPixel = 0;
    std::uint32_t StripOffSet = 0;
    std::uint16_t Compression = 1;
    std::uint32_t StripeCount = 0;
    std::uint32_t RowsPerStrip = 0xFFFFFFFFu;
    std::uint16_t SamplesPerPixel = 1;
    std::uint8_t FillOrder = 1;
    std::uint8_t Orientation = 1;
    std::uint16_t PlanarConfiguration = 1;
    std::uint32_t ColorMap = 0;
    std::uint32_t StripeByteCounts = 0;
    std::uint16_t PhotometricInterpretation = 0;
    std::vector<std::uint32_t> OffSets;
    std::vector<std::uint32_t> ByteCounts;
    bool Prediction = false;

private:
    void ParseAt(TTiffSource& source, std::uint32_t directory, bool ownPalette);
};

}  // namespace lorvane
