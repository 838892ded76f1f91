// PCX images (PC Paintbrush version 5, run-length encoded) of 1, 8 and 24 bits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Bitmap.h"

namespace lorvane {

class TStream;
class TOutStream;

struct TPCXWindow {
    std::uint16_t wLeft = 0, wTop = 0, wRight = 0, wBottom = 0;
};

// The 128-byte file header, fields in file order.
struct TPCXImageHeader {
    std::uint8_t fID = 0;
    std::uint8_t fVersion = 0;
    std::uint8_t fCompressed = 0;
    std::uint8_t fBitsPerPixel = 0;
    TPCXWindow fWindow;
    std::uint16_t fHorzResolution = 0;
    std::uint16_t fVertResolution = 0;
    std::array<std::uint8_t, 48> fColorMap{};
    std::uint8_t fReserved = 0;
    std::uint8_t fPlanes = 0;
    std::uint16_t fBytesPerLine = 0;
    std::uint16_t fPaletteInfo = 0;
    std::array<std::uint8_t, 58> fFiller{};
};

// The block after the data of 1- and 8-bit files: signature 12, 256 x R, G, B.
struct TPCXPalette {
    std::uint8_t fSignature = 0;
    std::array<std::uint8_t, 768> fPalette{};
};

// One PCX file in its stored form.
class TPCXFile {
public:
    void LoadFromFile(const std::string& Filename);
    // Reads and checks header, data and palette block; throws EngineError
    // with the format's messages.
    void LoadFromStream(TStream& Stream);
    // Header, the first fCurrentPos bytes of the data, and for 1 and 8 bits
    // the palette block.
    void SaveToStream(TOutStream& Stream);
    void SaveToFile(const std::string& Filename);

    std::int32_t fHeight = 0;
    std::int32_t fWidth = 0;
    TPCXImageHeader fPCXHeader;
    std::vector<std::uint8_t> fPCXData;
    TPCXPalette fPCXPalette;
    std::uint32_t fColorDepth = 0;
    std::uint8_t fPixelFormat = 0;
    std::uint32_t fCurrentPos = 0;
    bool fHasPalette = false;
};

// Decodes a PCX file into a bitmap of 1, 8 or 24 bits per pixel.
class TPCXImage {
public:
    void LoadFromFile(const std::string& Filename);
    void LoadFromStream(TStream& Stream);

    // 1 and 8 bits as they are, any other format as 24 bits (the image's
    // bitmap stays converted). An empty bitmap throws "The bitmap is empty".
    void SaveToStream(TOutStream& Stream);
    void SaveToFile(const std::string& Filename);

    bool Empty() const { return fBitmap.Empty(); }
    int Width() const { return fPCXFile.fWidth; }
    int Height() const { return fPCXFile.fHeight; }
    TPixelFormat PixelFormat() const;
    const TBitmap& Bitmap() const { return fBitmap; }
    const TPCXFile& PCXFile() const { return fPCXFile; }

    // Dest takes a copy of the picture and, for 1 and 8 bits, its palette.
    void AssignTo(TBitmap& Dest) const { Dest = fBitmap; }
    void Assign(const TBitmap& Source) { fBitmap = Source; }

private:
    void Convert();

    TBitmap fBitmap;
    TPCXFile fPCXFile;
};

}  // namespace lorvane
