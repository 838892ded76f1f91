// TIFF image loading into a bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Bitmap.h"
#include "graphics/RowSource.h"

namespace lorvane {

class TStream;
class TOutStream;
class TTiffSource;

// Loads the first image of a TIFF file. Its own decoder reads strips,
// uncompressed or LZW (with or without Predictor 2): 1-bit bilevel, 4- and
// 8-bit grey, 1-, 4- and 8-bit palette (to 24 bits), 24-bit RGB and 32-bit
// RGBA (to 24 bits). A file it refuses as of a kind it does not read (not as
// damaged) is read through libtiff instead (see TiffLibrary.h).
// Failures throw EngineError(TiffFailed, reason): "Reading TIFF file failed - %s".
class TTiffImage : public TBitmap {
public:
    TTiffImage();

    // Whether files of a kind the own decoder does not read go on to libtiff
    // (the default); when off they are refused with the own decoder's reason.
    void SetLibraryFallback(bool on) { FLibraryFallback = on; }

    // Positional reads of the file: the road of the batch conversion.
    void LoadFromTifFileEx(const std::string& FileName);
    // The same, the whole file read into memory first.
    void LoadFromTifFile(const std::string& FileName);
    void LoadTiffFromStream(TStream& TiffStream);
    // A BLOB field of an SQLite database, addressed by table, column and row
    // id, read as a stream through SQLite's incremental BLOB I/O.
    void LoadTiffFromBLOB(const std::string& Database, const std::string& Table,
                          const std::string& Column, std::int64_t RowId);

    // Writes the bitmap as a little-endian TIFF of strips of at most 32768
    // bytes: 1 bit as bilevel, gray 4 and 8 bits as gray, everything else
    // (palette colours too) as 8-bit RGB; LZW when Compressing. The image in
    // memory is not changed. Failures throw "Saving TIFF image failed - %s";
    // a file appears whole or not at all.
    void SaveToTifFile(const std::string& FileName, bool Compressing);
    // LZW with the low SmoothRange (0 to 4) bits of every byte cleared.
    void SaveToTifFileSLZW(const std::string& FileName, int SmoothRange);
    void SaveTiffToStream(TOutStream& TiffStream, bool Compressing);
    // Stores the file in a BLOB field of an existing row.
    void SaveTiffToBLOB(const std::string& Database, const std::string& Table, const std::string& Column,
                        std::int64_t RowId, bool Compressing);

private:
    void Load(TTiffSource& source);
    void LoadOwn(TTiffSource& source);
    void Save(TOutStream& out, bool compress, int smooth) const;
    void SaveFile(const std::string& FileName, bool compress, int smooth) const;

    bool FLibraryFallback = true;
};

// The rows of a file the own decoder reads, bottom row first: the strips
// decoded from the last to the first, so a picture costs one strip of
// memory. The same checks and failures as LoadFromTifFileEx; null for a
// file it hands on to libtiff, which is read whole.
std::unique_ptr<TRowSource> OpenTiffRows(const std::string& FileName);

}  // namespace lorvane
