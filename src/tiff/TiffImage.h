// TIFF image loading into a bitmap.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/Bitmap.h"

namespace lorvane {

class TStream;
class TTiffSource;

// Loads the first image of a strip-organised TIFF file, uncompressed or LZW
// (with or without Predictor 2): 1-bit bilevel, 4- and 8-bit grey, 1-, 4- and
// 8-bit palette (to 24 bits), 24-bit RGB and 32-bit RGBA (to 24 bits).
// Failures throw EngineError(TiffFailed, reason): "Reading TIFF file failed - %s".
class TTiffImage : public TBitmap {
public:
    TTiffImage();

    // Positional reads of the file: the road of the batch conversion.
    void LoadFromTifFileEx(const std::string& FileName);
    // The same, the whole file read into memory first.
    void LoadFromTifFile(const std::string& FileName);
    void LoadTiffFromStream(TStream& TiffStream);
    // A BLOB field of an SQLite database, addressed by table, column and row
    // id, read as a stream through SQLite's incremental BLOB I/O.
    void LoadTiffFromBLOB(const std::string& Database, const std::string& Table,
                          const std::string& Column, std::int64_t RowId);

private:
    void Load(TTiffSource& source);
};

}  // namespace lorvane
