// Batch conversion: the files of a folder that match a pattern list, each
// decoded and written as one EPS file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "eps/Eps.h"
#include "graphics/Bitmap.h"

namespace lorvane {

// Each extension with its dot, preceded by the digit of its type. ".jpeg"
// and ".tiff" follow ".jpg" and ".tif" so the lookup still finds those first.
inline constexpr const char* kTypeTable = "0.bmp;1.jpg;1.jpeg;2.png;3.pcx;4.tga;5.tif;5.tiff;6.gif";
// Every type of the table.
inline constexpr const char* kDefaultPatterns = "*.bmp;*.jpg;*.jpeg;*.png;*.pcx;*.tga;*.tif;*.tiff;*.gif";

// What each picture is written as; the window writes EPS only.
enum class TOutputFormat { Eps, Tga, Pcx, Tif };

struct TConvertOptions {
    bool Compress = true;
    bool Color = false;
    bool Invert = false;  // only when Color is off
    TRotate Rotate = trNone;
    std::string Creator = "Lorvane";
    // Raster formats keep the picture's colours (Color and Invert are EPS
    // options); Compress means run-length Targa and LZW TIFF.
    TOutputFormat Format = TOutputFormat::Eps;
};

// The writer's option value: 4 for Compress, 1 for Color, 2 for Invert without Color.
int OptionValue(const TConvertOptions& options);

// The type digit of a file by its extension (lower case, with its dot, found
// as a substring of the type table), or -1.
int FileType(const std::string& FileName);
// EpsDir/<file name with ".eps" (or the raster format's extension) for its extension>.
std::string OutputName(const std::string& FileName, const std::string& EpsDir,
                       TOutputFormat format = TOutputFormat::Eps);

// Decodes a file of the given type and brings it to 1, 8 or 24 bits per pixel.
// Throws EngineError (or std::bad_alloc) on failure.
TBitmap DecodeFile(const std::string& FileName, int type);

struct TConvertResult {
    bool ok = false;
    std::string reason;  // translated, when not ok
};
TConvertResult ConvertFile(const std::string& FileName, const std::string& EpsDir, const TConvertOptions& options);

// The files of Dir matching Pattern (* and ?, any case), hidden ones included,
// folders never; sorted by name. A pattern with a folder part lists that folder.
std::vector<std::string> CollectFiles(const std::string& Dir, const std::string& Pattern);

// What the batch needs from the window or the command line. Every call comes
// from the thread that runs the batch, in the order of the files.
class IBatchShell {
public:
    virtual ~IBatchShell() = default;
    // The EPS folder is missing: create it? (question already translated)
    virtual bool ConfirmCreateFolder(const std::string& question) = 0;
    virtual void FolderNotCreated(const std::string& folder, const std::string& reason) = 0;
    virtual void Status(const std::string& text) = 0;
    // Before each file: its place in the batch, for a progress display.
    virtual void FileStarted(std::size_t index, std::size_t total, const std::string& file) = 0;
    // display: the shortened name of the failed file; reason translated.
    virtual void ConvertFailed(const std::string& file, const std::string& display, const std::string& reason) = 0;
    // Lets a window repaint once per file.
    virtual void ProcessMessages() {}
};

struct TBatchRequest {
    std::string ImageDir;
    std::string Patterns;
    std::string EpsDir;
    TConvertOptions Options;
    // When set, these files instead of the pattern list.
    std::optional<std::vector<std::string>> Files;
    unsigned Jobs = 1;  // files converted at the same time
};

struct TBatchResult {
    bool ran = false;  // false: no patterns, or no EPS folder
    unsigned converted = 0;
    unsigned failed = 0;
    std::string finalStatus;
};

TBatchResult RunBatch(const TBatchRequest& request, IBatchShell& shell);

// "Error converting:\r\n%s" for the display name, the reason on the next line.
std::string ConvertErrorText(const std::string& display, const std::string& reason);

}  // namespace lorvane
