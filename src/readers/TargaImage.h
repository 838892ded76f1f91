// Targa (TGA) images: reading into a 32-bit bitmap plus an alpha channel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/Bitmap.h"
#include "graphics/RowSource.h"

namespace lorvane {

class TStream;
class TOutStream;
class TResourceModule;

enum TTargaType {
    ttNoImageData,
    ttColorMapedImage,
    ttTrueColorImage,
    ttBlackAndWhiteImage,
    ttRLEColorMapedImage,
    ttRLETrueColorImage,
    ttRLEBlackAndWhiteImage,
};
enum TTargaColorDepthType { cd8bit, cd16bit, cd24bit, cd32bit };
enum TTargaClipboardType { ctTarga, ctBitmap, ctAlphaChannel };

struct TTargaID {
    std::uint8_t Length = 0;
    std::string Text;
};
struct TTargaColorMapSpec {
    std::uint16_t FirstEntryIndex = 0;
    std::uint16_t ColorMapLength = 0;
    std::uint8_t ColorMapEntrySize = 0;
};
struct TTargaImageDescriptor {
    std::uint8_t AlphaChannelBits = 0;
    bool Top = false;   // bit 5: rows run top-down
    bool Left = false;  // bit 4: pixels run right to left
};
struct TTargaImageSpec {
    std::uint16_t X = 0, Y = 0, Width = 0, Height = 0;
    std::uint8_t PixelDepth = 0;
    TTargaImageDescriptor ImageDescriptor;
};
struct TRGBA {
    std::uint8_t Red = 0, Green = 0, Blue = 0, Alpha = 0;
};
using TColorMap = std::array<TRGBA, 1000>;

// Reads image types 1, 2, 3, 9, 10 and 11. Bitmap() is always 32 bits per
// pixel (B, G, R, fourth byte never written); AlphaChannel() is a grey 32-bit
// picture of the alpha bytes of 32-bit true-colour images. Fields of an
// earlier load that a new load does not set keep their values.
// Damaged or unsupported files throw EngineError.
class TTarga {
public:
    TTarga();

    void LoadFromFile(const std::string& FileName);
    void LoadFromStream(TStream& Stream);
    void LoadFromResourceName(const TResourceModule& Instance, const std::string& ResName);
    void LoadFromResourceID(const TResourceModule& Instance, int ResID);

    bool Empty() const { return FBitmap.Empty(); }
    // The header's size as last read, not the bitmap's.
    int Width() const { return FImageSpec.Width; }
    int Height() const { return FImageSpec.Height; }

    const TBitmap& Bitmap() const { return FBitmap; }
    const TBitmap& AlphaChannel() const { return FAlphaChannel; }
    // Take a copy, kept at 32 bits per pixel, and fire OnChange.
    void SetBitmap(const TBitmap& value);
    void SetAlphaChannel(const TBitmap& value);
    void Assign(const TTarga& Source);

    // Writes the bitmap: run-length 24 bits for ttRLETrueColorImage, else
    // uncompressed true colour of 16, 24 or 32 bits by ColorDepth.
    void SaveToStream(TOutStream& Stream);
    // A ".bmp" name saves the bitmap alone as BMP. The file appears whole or not at all.
    void SaveToFile(const std::string& FileName);
    // The form property "Data": the stream's class name, then the picture.
    void WriteData(TOutStream& Stream);
    // Reads what WriteData wrote, or BMP data in its place.
    void ReadData(TStream& Stream);

    TTargaColorDepthType ColorDepth() const { return FColorDepth; }
    // Also adjusts TargaType and IncludeAlphaChannel to the new depth.
    void SetColorDepth(TTargaColorDepthType Value);
    void SetTargaType(TTargaType Value) { FTargaType = Value; }
    TTargaType TargaType() const { return FTargaType; }
    bool IncludeAlphaChannel() const { return FIncludeAlphaChannel; }
    const TTargaID& ID() const { return FID; }
    const TTargaImageSpec& ImageSpec() const { return FImageSpec; }
    const TTargaColorMapSpec& ColorMapSpec() const { return FColorMapSpec; }
    const TColorMap& ColorMap() const { return FColorMap; }
    std::uint8_t ImageType() const { return FImageType; }

    std::function<void(TTarga&)> OnChange;

private:
    friend std::unique_ptr<TRowSource> OpenTargaRows(const std::string& FileName);
    void Changed();
    // Everything before the pixels; the kind of pixel (mapped, true colour, grey).
    int ReadHeader(TStream& Stream, bool& rle);
    // The 18-byte header into its fields.
    void ReadFields(TStream& Stream);
    // Refuses the types and depths this reader does not read; the kind of pixel.
    int CheckImageType(bool rle);
    void ReadColorMap(TStream& Stream, bool mapped);
    void ReadPixels(TStream& Stream, bool rle, int kind);

    TTargaColorDepthType FColorDepth = cd24bit;
    std::uint8_t FColorMapType = 0;
    TColorMap FColorMap{};
    TTargaColorMapSpec FColorMapSpec;
    TTargaID FID;
    std::uint8_t FImageType = 0;
    TTargaImageSpec FImageSpec;
    bool FIncludeAlphaChannel = false;
    TTargaType FTargaType = ttNoImageData;
    TBitmap FBitmap;
    TBitmap FAlphaChannel;
};

// The rows of a Targa file, bottom row first, through the same reader and
// checks as LoadFromFile: 24 bits, what Bitmap() holds without its fourth
// byte. Top-down files pass through a temporary file (see TSpilledRows).
std::unique_ptr<TRowSource> OpenTargaRows(const std::string& FileName);

}  // namespace lorvane
