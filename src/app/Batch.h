// Batch conversion: the files of a folder that match a pattern list, each
// decoded and written as one EPS file.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "eps/Eps.h"
#include "graphics/Bitmap.h"
#include "graphics/RowSource.h"
#include "support/Error.h"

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
    // EPS only: Flate with PNG predictors instead of LZW when compressing
    // (a LanguageLevel 3 document).
    bool Flate = false;
    // EPS only: a JPEG whose colours the options keep is written with its
    // own data; others take the decoding road.
    bool KeepJpeg = false;
    // The highest PostScript language level a document may need (3 lets
    // progressive JPEG data be kept).
    int LanguageLevel = 2;
    // EPS without rotation: pictures whose decoder hands over rows go to the
    // writer a row at a time and are never held whole. Off, every picture is
    // decoded whole first; the bytes written are the same.
    bool StreamRows = true;
    // Threads one picture may use: with 2, rows decoded as they are asked for
    // (bottom row first in the file: BMP, Targa, TIFF strips) are decoded on
    // a thread of their own beside the encoding. RunBatch gives 2 when it
    // converts one file at a time on a machine of several cores.
    unsigned Threads = 1;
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
// The same picture a row at a time, bottom row first, through the same
// decoders and checks, for the kinds of file that can be read so (BMP, JPEG,
// PNG and GIF without interlace, Targa, the TIFF files of the own decoder);
// null for the others. An empty picture has no rows: EngineError(EmptyImage).
std::unique_ptr<TRowSource> OpenRows(const std::string& FileName, int type);

// A file as its device and inode, so that links and other spellings of one
// file count as the same. Empty where the system cannot tell.
struct TFileId {
    std::uint64_t device = 0, inode = 0;
    auto operator<=>(const TFileId&) const = default;
};
std::optional<TFileId> FileIdOf(const std::string& path);

struct TConvertResult {
    bool ok = false;
    bool skipped = false;                 // ok, and the output was already up to date
    ErrorCause cause = ErrorCause::None;  // when not ok
    // When not ok: the cause with its arguments, worded by the front end.
    std::optional<EngineError> failure;
    std::string output;                   // the file written, or that would have been
    std::uint64_t pixels = 0;             // of the decoded picture
    bool streamed = false;                // its rows went to the writer one at a time
    std::uint64_t bytesIn = 0, bytesOut = 0;
    double milliseconds = 0;

    // The failure in the interface language; empty when ok.
    std::string Reason() const;
};
// Converts one picture. No file is written over FileName itself nor over any
// file of *inputs (the batch's pictures): that is a failure. With
// skipExisting an output newer than the picture is kept and the file skipped.
TConvertResult ConvertFile(const std::string& FileName, const std::string& EpsDir, const TConvertOptions& options,
                           const std::set<TFileId>* inputs = nullptr, bool skipExisting = false);

// Slice Shard (1..Count) of the files sorted by name: every Count-th file,
// so Count processes given the same list convert each file exactly once.
std::vector<std::string> ShardFiles(std::vector<std::string> files, unsigned Shard, unsigned Count);

// The files of Dir matching Pattern (* and ?, any case), hidden ones included,
// folders never; sorted by name. A pattern with a folder part lists that folder.
std::vector<std::string> CollectFiles(const std::string& Dir, const std::string& Pattern);

// The files a request names: its list, or every pattern's matches in order
// (a file matched twice is listed twice unless Deduplicate is set).
struct TBatchRequest;
std::vector<std::string> BatchFiles(const TBatchRequest& request);

// Before a batch, on the front end's own thread: a missing EPS folder is
// created (with its parents) when confirm, asked the translated question,
// says yes.
enum class TFolderState { Exists, Created, Declined, Failed };
struct TFolderCheck {
    TFolderState state = TFolderState::Exists;
    std::string reason;  // the system's, when Failed
};
TFolderCheck PrepareEpsFolder(const std::string& EpsDir, const std::function<bool(const std::string& question)>& confirm);

struct TFileReport {
    std::size_t index = 0;
    std::string file;
    std::string display;  // the shortened name the status line shows
    TConvertResult result;
};

struct TBatchResult {
    bool ran = false;  // false: no patterns, or no EPS folder
    unsigned converted = 0;
    unsigned failed = 0;
    unsigned skipped = 0;
    std::size_t total = 0;
    bool cancelled = false;        // the stop token ended it: the rest never started
    std::string lastConverted;     // the display name of the last file converted
    // An unexpected failure that ended the batch.
    std::optional<EngineError> failure;

    // The failure in the interface language; empty when there was none.
    std::string Error() const;
    // The status line's last text: "N files converted!" and its kin.
    std::string FinalStatus() const;
};

// What a front end hears of a batch. Every call comes from the thread that
// runs RunBatch, in batch order, each once, as soon as the file is done
// (later files may already be converting). A call that throws ends the batch.
class IBatchEvents {
public:
    virtual ~IBatchEvents() = default;
    virtual void BatchStarted(std::size_t total) = 0;
    // display: the shortened name; FileStatusText words it for a status line.
    virtual void FileStarted(std::size_t index, std::size_t total, const std::string& file, const std::string& display) = 0;
    virtual void FileFinished(const TFileReport& report) = 0;
    virtual void BatchFinished(const TBatchResult& result) = 0;
};

struct TBatchRequest {
    std::string ImageDir;
    std::string Patterns;
    std::string EpsDir;  // must exist (PrepareEpsFolder)
    TConvertOptions Options;
    // When set, these files instead of the pattern list.
    std::optional<std::vector<std::string>> Files;
    unsigned Jobs = 1;  // files converted at the same time
    // A file listed twice is converted once (the window counts it twice).
    bool Deduplicate = false;
    // An output newer than its picture is kept (a rerun converts what is missing).
    bool SkipExisting = false;
    // Runs on the worker before each file; tests hold a file back with it.
    std::function<void(std::size_t index)> BeforeConvert;
};

// Converts the request's files on Jobs worker threads. After stop is
// requested no file starts; files in progress finish, so no output is left
// half written. Process-wide settings (the pixel limit, the catalogs, the
// configuration paths) are set once at start-up, before any batch runs.
TBatchResult RunBatch(const TBatchRequest& request, IBatchEvents& events, std::stop_token stop = {});

// "File: %s" for a file's display name.
std::string FileStatusText(const std::string& display);
// "Error converting:\r\n%s" for the display name, the reason on the next line.
std::string ConvertErrorText(const std::string& display, const std::string& reason);

}  // namespace lorvane
