/*
 * Converts image files to EPS, or to TGA, PCX or TIFF, and runs batches of these conversions on
 * worker threads. ConvertFile finds the type digit from the extension. For EPS it first tries to
 * keep a JPEG's own data, then streaming rows, then a fully decoded bitmap. An EngineError or an
 * allocation failure is recorded in the TConvertResult. RunBatch lists the files through
 * BatchFiles. TBatchRun hands them to workers in list order while ReportInOrder passes results to
 * IBatchEvents in the same order. Files that share an output name run one after another, so the
 * later file's output is the one that stays.
 */
#include "app/Batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <stop_token>
#include <thread>
#include <utility>

#include "readers/BmpImage.h"
#include "readers/Codecs.h"
#include "readers/JpegData.h"
#include "readers/PcxImage.h"
#include "readers/TargaImage.h"
#include "support/Error.h"
#include "support/Paths.h"
#include "support/Stream.h"
#include "support/Translate.h"
#include "tiff/TiffImage.h"

namespace lorvane {

namespace fs = std::filesystem;

namespace {

// The extension with its dot, taken from the
// last dot of the file-name part.
std::string Extension(const std::string& FileName)
{
    // Only the file-name part counts, so a dot in a folder name is ignored. Examples: "x.tar.gz"
    // gives ".gz", "dir.d/readme" gives "", and ".hidden" gives ".hidden".
    const std::string name = fs::path(FileName).filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ErrorText(const EngineError& e)
{
    // Each message is translated within its own catalog domain.
    return e.Text([](const char* domain, const char* text) { return Translate(domain, text); });
}

bool IsJpegName(const std::string& FileName)
{
    const std::string ext = LowerCase(Extension(FileName));
    return ext == ".jpg" || ext == ".jpeg";
}

// Types 0 and 1 go through a picture loader that picks its decoder by the
// file's own extension and knows only its own ones.
TBitmap LoadPicture(const std::string& FileName)
{
    const std::string ext = LowerCase(Extension(FileName));
    if (ext == ".bmp") return LoadBmpFile(FileName);
    if (IsJpegName(FileName)) return LoadJpegFile(FileName);
    // Types 0 and 1 with any other extension fail as unknown.
    throw EngineError(ErrorCause::UnknownExtension, ext);
}

}  // namespace

int OptionValue(const TConvertOptions& options)
{
    // Invert takes effect only in gray; with Color it adds nothing.
    return (options.Compress ? emCompress : 0) + (options.Color ? emColor : 0) +
           (!options.Color && options.Invert ? emInvert : 0);
}

int FileType(const std::string& FileName)
{
    const std::string ext = LowerCase(Extension(FileName));
    // A name without an extension is no type.
    if (ext.empty()) return -1;
    const std::string table = kTypeTable;
    // Every dot of the table follows its type digit, so a leading part of an
    // entry (".jp", a bare ".") selects that entry's type too.
    const auto at = table.find(ext);
    // The type is the digit just before the matched text; -1 when the table does not contain the
    // extension. The extension has been lower-cased, so ".PNG" matches like ".png".
    return at == std::string::npos ? -1 : table[at - 1] - '0';
}

std::string OutputName(const std::string& FileName, const std::string& EpsDir, TOutputFormat format)
{
    // Indexed by the numeric value of format.
    static constexpr const char* kExtensions[] = {".eps", ".tga", ".pcx", ".tif"};
    // Only the last extension is replaced. Example: "pics/a.photo.png" for EPS into "out" gives
    // "out" plus its trailing delimiter plus "a.photo.eps".
    return WithTrailingDelimiter(EpsDir) +
           fs::path(FileName).filename().replace_extension(kExtensions[static_cast<int>(format)]).string();
}

TBitmap DecodeFile(const std::string& FileName, int type)
{
    TBitmap bmp;
    switch (type) {
    case 0:
    case 1:
        bmp = LoadPicture(FileName);
        break;
    case 2: bmp = LoadPngFile(FileName); break;
    case 3: {
        TPCXImage pcx;
        pcx.LoadFromFile(FileName);
        // An empty PCX or Targa leaves bmp empty, so the check below reports EmptyImage.
        if (!pcx.Empty()) pcx.AssignTo(bmp);
        break;
    }
    case 4: {
        TTarga tga;
        tga.LoadFromFile(FileName);
        if (!tga.Empty()) bmp = tga.Bitmap();
        break;
    }
    case 5: {
        TTiffImage tif;
        tif.LoadFromTifFileEx(FileName);
        // The TIFF image is a TBitmap, and that base part is moved out.
        bmp = std::move(static_cast<TBitmap&>(tif));
        break;
    }
    case 6: bmp = LoadGifFile(FileName); break;
    default: throw EngineError(ErrorCause::UnknownExtension, Extension(FileName));
    }
    if (bmp.Empty()) throw EngineError(ErrorCause::EmptyImage);
    // The writer takes 1, 8 and 24 bits: the rest is widened.
    bmp.SetPixelFormat(WriterFormat(bmp.PixelFormat()));
    return bmp;
}

// Returns null for PCX, for unknown types, and for types 0 and 1 with other extensions.
// ConvertInto then falls back to DecodeFile, which reports those cases.
std::unique_ptr<TRowSource> OpenRows(const std::string& FileName, int type)
{
    std::unique_ptr<TRowSource> rows;
    switch (type) {
    case 0:
    case 1: {
        // As LoadPicture chooses: by the file's own extension.
        const std::string ext = LowerCase(Extension(FileName));
        if (ext == ".bmp") rows = OpenBmpRows(FileName);
        else if (IsJpegName(FileName)) rows = OpenJpegRows(FileName);
        break;
    }
    case 2: rows = OpenPngRows(FileName); break;
    case 4: rows = OpenTargaRows(FileName); break;
    case 5: rows = OpenTiffRows(FileName); break;
    case 6: rows = OpenGifRows(FileName); break;
    default: break;  // PCX is read whole
    }
    // A source of zero width or height fails the same way DecodeFile's empty check does.
    if (rows && (rows->Width() == 0 || rows->Height() == 0)) throw EngineError(ErrorCause::EmptyImage);
    return ForWriter(std::move(rows));
}

// Device and inode identify a file however its path is spelled, even through hard links. No id is
// returned on Windows or when stat fails, for example for an output that does not exist yet.
std::optional<TFileId> FileIdOf(const std::string& path)
{
#ifdef _WIN32
    (void)path;
    return std::nullopt;
#else
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return TFileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#endif
}

namespace {

// The modification time of path, or none.
std::optional<fs::file_time_type> ModifiedTime(const std::string& path)
{
    std::error_code ec;
    // Any error, such as a missing file, gives no time.
    const auto t = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return t;
}

std::uint64_t SizeOf(const std::string& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // Any error, such as a missing file, gives 0.
    return ec ? 0 : size;
}

void ConvertInto(TConvertResult& r, const std::string& FileName, const std::string& EpsDir,
                 const TConvertOptions& options, const std::set<TFileId>* inputs, bool skipExisting);

}  // namespace

TConvertResult ConvertFile(const std::string& FileName, const std::string& EpsDir, const TConvertOptions& options,
                           const std::set<TFileId>* inputs, bool skipExisting)
{
    const auto started = std::chrono::steady_clock::now();
    TConvertResult r;
    // Measured before converting, so even a failed file reports its input size.
    r.bytesIn = SizeOf(FileName);
    ConvertInto(r, FileName, EpsDir, options, inputs, skipExisting);
    // An output size is recorded only when something was written.
    if (r.ok && !r.skipped) r.bytesOut = SizeOf(r.output);
    // The time covers the whole attempt, failures and skips included.
    r.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return r;
}

namespace {

void ConvertInto(TConvertResult& r, const std::string& FileName, const std::string& EpsDir,
                 const TConvertOptions& options, const std::set<TFileId>* inputs, bool skipExisting)
{
    try {
        // The output is named first, so reports of early failures still show where the file would
        // have gone.
        r.output = OutputName(FileName, EpsDir, options.Format);
        // Opening a pipe or a device as a picture would wait for ever.
        std::error_code ec;
        const auto status = fs::status(FileName, ec);
        // A status error, such as a missing file, is not reported here; the decoder reports it
        // when it opens the file.
        if (!ec && !fs::is_regular_file(status)) throw EngineError(ErrorCause::NotRegularFile);
        const int type = FileType(FileName);
        if (type < 0) throw EngineError(ErrorCause::UnknownExtension, Extension(FileName));
        // This applies only when the output already exists. It must not be the input itself or any
        // other file of the batch. Example: "dir/a.tif" converted to TIFF into "dir" would have
        // the same id as its input.
        if (const auto out = FileIdOf(r.output)) {
            const auto in = FileIdOf(FileName);
            if ((in && *in == *out) || (inputs && inputs->contains(*out)))
                throw EngineError(ErrorCause::OutputIsInput, r.output);
        }
        if (skipExisting) {
            const auto in = ModifiedTime(FileName), out = ModifiedTime(r.output);
            // The output must be strictly newer than the input. On equal times the file is
            // converted again. A skip counts as ok.
            if (in && out && *out > *in) {
                r.ok = r.skipped = true;
                return;
            }
        }
        // Every write path below builds a writer set up in this same way.
        const auto writer = [&] {
            TEpsGraphic eps(OptionValue(options), options.Rotate);
            eps.FCreator = options.Creator;
            eps.FImgName = FileName;
            eps.FFlate = options.Flate;
            eps.FLanguageLevel = options.LanguageLevel;
            return eps;
        };
        // The JPEG's own data is kept only for EPS output with KeepJpeg. If ReadJpegData finds
        // nothing it can keep, or the write fails, the code falls through to decoding.
        if (options.Format == TOutputFormat::Eps && options.KeepJpeg && IsJpegName(FileName)) {
            TFileStream in(FileName);
            if (const auto jpeg = ReadJpegData(ReadRest(in))) {
                TEpsGraphic eps = writer();
                if (eps.WriteJpegToFile(r.output, *jpeg)) {
                    r.pixels = static_cast<std::uint64_t>(jpeg->width) * static_cast<std::uint64_t>(jpeg->height);
                    r.ok = true;
                    return;
                }
            }
        }
        const bool toEps = options.Format == TOutputFormat::Eps;
        // Streaming is used only for unrotated EPS output and when StreamRows allows it.
        if (toEps && options.Rotate == trNone && options.StreamRows) {
            std::unique_ptr<TRowSource> rows;
            try {
                rows = OpenRows(FileName, type);
            } catch (const EngineError& e) {
                // The only file a decoder writes is the temporary its rows are
                // turned around in: without room for it, memory will do.
                if (e.cause() != ErrorCause::FileWrite) throw;
            }
            // Without rows, the picture is decoded whole below.
            if (rows) {
                r.pixels = static_cast<std::uint64_t>(rows->Width()) * static_cast<std::uint64_t>(rows->Height());
                r.streamed = true;
                // Rows are read ahead on another thread only when the source decodes on demand and
                // a second thread is granted.
                if (options.Threads > 1 && rows->DecodesOnDemand()) rows = std::make_unique<TReadAheadRows>(std::move(rows));
                TEpsGraphic eps = writer();
                r.ok = eps.WriteRowsToFile(r.output, *rows);
                // The writer refused the pixel format, and its number goes into the message.
                if (!r.ok) {
                    r.cause = ErrorCause::BadPixelFormat;
                    r.failure.emplace(r.cause, std::to_string(rows->PixelFormat()));
                }
                return;
            }
        }
        TBitmap bmp = DecodeFile(FileName, type);
        r.pixels = static_cast<std::uint64_t>(bmp.Width()) * static_cast<std::uint64_t>(bmp.Height());
        if (toEps) {
            TEpsGraphic eps = writer();
            r.ok = eps.WriteToFile(r.output, bmp);
            if (!r.ok) {
                r.cause = ErrorCause::BadPixelFormat;
                r.failure.emplace(r.cause, std::to_string(bmp.PixelFormat()));
            }
            return;
        }
        // EPS output is not rotated here, because its writer receives Rotate itself. The other
        // formats get a bitmap that is already turned.
        RotateBitmap(bmp, options.Rotate);
        switch (options.Format) {
        case TOutputFormat::Tga: {
            TTarga tga;
            tga.SetBitmap(bmp);
            // Compression selects RLE Targa; the depth is 24 bits either way.
            tga.SetTargaType(options.Compress ? ttRLETrueColorImage : ttTrueColorImage);
            tga.SetColorDepth(cd24bit);
            tga.SaveToFile(r.output);
            break;
        }
        case TOutputFormat::Pcx: {
            TPCXImage pcx;
            pcx.Assign(bmp);
            pcx.SaveToFile(r.output);
            break;
        }
        // Any remaining format is written as TIFF.
        default: {
            TTiffImage tif;
            static_cast<TBitmap&>(tif) = std::move(bmp);
            tif.SaveToTifFile(r.output, options.Compress);
            break;
        }
        }
        r.ok = true;
    } catch (const EngineError& e) {
        r.cause = e.cause();
        r.failure = e;
    } catch (const std::bad_alloc&) {
        r.cause = ErrorCause::OutOfMemory;
        r.failure.emplace(r.cause);
    }
}

}  // namespace

std::vector<std::string> CollectFiles(const std::string& Dir, const std::string& Pattern)
{
    std::vector<std::string> out;
    const fs::path mask = JoinPath(Dir, Pattern, "");
    const std::string namePattern = mask.filename().string();
    // A pattern with no file-name part, such as one ending in a separator, finds nothing.
    if (namePattern.empty()) return out;
    // The folder part of the pattern is where the files are.
    const fs::path folder = mask.has_parent_path() ? mask.parent_path() : fs::path(".");
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    std::vector<std::string> names;
    // An error opening or reading the folder ends the scan quietly, keeping the names found so
    // far.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsRealEntry(name) || !MatchesMask(name, namePattern)) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        names.push_back(name);
    }
    // Names are sorted case-insensitively, and a tie falls back to byte order, so "A.png" always
    // comes before "a.png".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = LowerCase(a), lb = LowerCase(b);
        return la != lb ? la < lb : a < b;
    });
    const std::string base = mask.has_parent_path() ? mask.parent_path().string() : std::string();
    // Results keep the folder spelling from the mask, not an absolute path.
    for (const auto& n : names) out.push_back(JoinPath(base, n, ""));
    return out;
}

std::string ConvertErrorText(const std::string& display, const std::string& reason)
{
    return SafeFormat(_("Error converting:\r\n%s"), {display}) + "\r\n" + reason;
}

std::vector<std::string> BatchFiles(const TBatchRequest& request)
{
    std::vector<std::string> files;
    // An explicit list takes precedence over patterns.
    if (request.Files) {
        files = *request.Files;
    } else if (!request.Patterns.empty()) {
        std::string rest = request.Patterns;
        // Each ';'-separated pattern is scanned in turn, with ReadNextItem consuming it from rest.
        // Files found by several patterns are appended each time and removed below.
        do {
            const std::string pattern = ReadNextItem(rest, ';');
            auto found = CollectFiles(request.ImageDir, pattern);
            files.insert(files.end(), found.begin(), found.end());
        } while (!rest.empty());
    }
    if (request.Deduplicate) {
        std::set<std::string> seenNames;
        std::set<TFileId> seenFiles;
        // Only the first occurrence stays, whether a later entry repeats the same name or names
        // the same file by another path.
        std::erase_if(files, [&](const std::string& f) {
            const auto id = FileIdOf(f);
            return !seenNames.insert(f).second || (id && !seenFiles.insert(*id).second);
        });
    }
    return files;
}

std::vector<std::string> ShardFiles(std::vector<std::string> files, unsigned Shard, unsigned Count)
{
    // Without sharding, order and duplicates are left as they are.
    if (Count <= 1) return files;
    if (Shard == 0 || Shard > Count) return {};
    // Sorting makes every shard see the same order, whatever order its machine listed the files
    // in. Example: 10 files as shard 2 of 3 gives indices 1, 4 and 7.
    std::sort(files.begin(), files.end());
    std::vector<std::string> mine;
    for (std::size_t i = Shard - 1; i < files.size(); i += Count) mine.push_back(std::move(files[i]));
    return mine;
}

TFolderCheck PrepareEpsFolder(const std::string& EpsDir, const std::function<bool(const std::string&)>& confirm)
{
    std::error_code ec;
    // An existing folder needs no confirmation and returns the default check.
    if (fs::is_directory(EpsDir, ec)) return {};
    if (!confirm(SafeFormat(_("EPS-Directory: \r\n %s \r\ndoes not exist - Create?"), {EpsDir})))
        return {TFolderState::Declined, {}};
    ec.clear();
    // An empty name fails as missing, not as the current folder.
    if (EpsDir.empty()) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    else fs::create_directories(EpsDir, ec);
    // The result is checked again: creation can report no error while the path still isn't a
    // folder.
    if (!ec && !fs::is_directory(EpsDir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) return {TFolderState::Failed, ec.message()};
    return {TFolderState::Created, {}};
}

namespace {

// The state the workers and the reporting thread share. Files are taken in
// order; a taken file either converts or, stopped while it waited for an
// earlier file of the same output name, is dropped.
struct TBatchRun {
    // Declared in this order so that >= kDone covers both finished and dropped files.
    enum : char { kWaiting, kConverting, kDone, kDropped };

    const TBatchRequest& request;
    const std::vector<std::string>& files;
    TConvertOptions options;
    // The ids of all batch inputs, so that no output overwrites any of them.
    std::set<TFileId> inputs;
    std::vector<std::ptrdiff_t> previous;  // the earlier file writing the same name, or -1
    std::vector<TConvertResult> results;
    std::vector<char> state;
    // Guarded by mutex, like state, results, failed and error.
    std::size_t nextToTake = 0;
    bool failed = false;  // an unexpected failure: nothing more starts
    std::optional<EngineError> error;
    std::mutex mutex;
    // The _any variant allows waits that a stop_token interrupts.
    std::condition_variable_any changed;

    TBatchRun(const TBatchRequest& r, const std::vector<std::string>& f)
        : request(r), files(f), options(r.Options), previous(f.size(), -1), results(f.size()), state(f.size(), kWaiting)
    {
        std::map<std::string, std::size_t> lastWriter;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (const auto id = FileIdOf(files[i])) inputs.insert(*id);
            // lastWriter holds the latest index for each output name, and exchange returns the one
            // before it. Example: "a.png", "a.jpg" and "b.png" into EPS give previous[1] = 0.
            auto [at, fresh] = lastWriter.try_emplace(OutputName(files[i], request.EpsDir, request.Options.Format), i);
            if (!fresh) previous[i] = static_cast<std::ptrdiff_t>(std::exchange(at->second, i));
        }
    }

    // Only the first error is kept. notify_all wakes Take and WaitForTurn so they see failed.
    void Fail(const EngineError& e)
    {
        std::lock_guard lock(mutex);
        if (!failed) error = e;
        failed = true;
        changed.notify_all();
    }

    // Each file is finished exactly once, including failures, so that WaitForResult and later
    // files of the same output name can go on.
    void Finish(std::size_t i, TConvertResult r)
    {
        std::lock_guard lock(mutex);
        results[i] = std::move(r);
        state[i] = kDone;
        changed.notify_all();
    }

    // The next file to convert, or none when the batch is over or stopped.
    std::optional<std::size_t> Take(std::stop_token stop)
    {
        std::unique_lock lock(mutex);
        // Files are taken strictly in list order, under the lock.
        if (stop.stop_requested() || failed || nextToTake >= files.size()) return std::nullopt;
        const std::size_t i = nextToTake++;
        // A later picture of the same output name waits, so it is the one that stays.
        const auto ready = [&] { return failed || state[static_cast<std::size_t>(previous[i])] >= kDone; };
        // The wait returns false when a stop is requested before the earlier file is done. A stop
        // or a failure then drops this file; it is never converted or reported.
        if (previous[i] >= 0 && (!changed.wait(lock, stop, ready) || failed)) {
            state[i] = kDropped;
            changed.notify_all();
            return std::nullopt;
        }
        state[i] = kConverting;
        changed.notify_all();
        return i;
    }

    void Work(std::stop_token stop)
    {
        while (const auto i = Take(stop)) {
            TConvertResult r;
            try {
                // BeforeConvert sits inside the try, so a throw from it counts as an unexpected
                // failure of this file.
                if (request.BeforeConvert) request.BeforeConvert(*i);
                r = ConvertFile(files[*i], request.EpsDir, options, &inputs, request.SkipExisting);
            } catch (const std::exception& e) {
                r.cause = ErrorCause::Unexpected;
                r.failure.emplace(r.cause, e.what());
            } catch (...) {
                r.cause = ErrorCause::Unexpected;
                r.failure.emplace(r.cause, "?");
            }
            // An unexpected failure stops further files from starting, but this file is still
            // finished so the reporter is not left waiting.
            if (r.cause == ErrorCause::Unexpected) Fail(*r.failure);
            Finish(*i, std::move(r));
        }
    }

    // Waits until file i is taken, dropped, or will never start.
    enum class TTurn { Taken, Dropped, Never };
    TTurn WaitForTurn(std::size_t i, const std::stop_token& stop)
    {
        std::unique_lock lock(mutex);
        // No stop token is passed here. The stop_callback in ReportInOrder wakes this wait. Never
        // requires that file i is still untaken and that no more files will be taken.
        changed.wait(lock, [&] { return state[i] != kWaiting || (nextToTake <= i && (failed || stop.stop_requested())); });
        return state[i] == kWaiting ? TTurn::Never : state[i] == kDropped ? TTurn::Dropped : TTurn::Taken;
    }

    TConvertResult WaitForResult(std::size_t i)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return state[i] == kDone; });
        // The result is moved out, so each file's result is read only once.
        return std::move(results[i]);
    }

    // Workers for the request: one file at a time may give its decoding the
    // second core.
    unsigned StartWorkers(std::vector<std::jthread>& pool, const std::stop_token& stop)
    {
        // Example: Jobs 8 with 3 files starts 3 workers, and an empty list still starts 1.
        const unsigned jobs =
            std::clamp<unsigned>(request.Jobs, 1u, static_cast<unsigned>(std::max<std::size_t>(files.size(), 1)));
        // A single worker on a machine with more than one core is given at least two threads,
        // enabling read-ahead in ConvertInto.
        if (jobs == 1 && std::thread::hardware_concurrency() > 1) options.Threads = std::max(options.Threads, 2u);
        // Workers wait on the caller's token, not on their jthread's own one.
        for (unsigned j = 0; j < jobs; ++j) pool.emplace_back([this, stop] { Work(stop); });
        return jobs;
    }

};

}  // namespace

// Empty when the file did not fail.
std::string TConvertResult::Reason() const { return failure ? ErrorText(*failure) : std::string(); }

std::string TBatchResult::Error() const { return failure ? ErrorText(*failure) : std::string(); }

std::string TBatchResult::FinalStatus() const
{
    if (converted == 0) return _("No matching files found!");
    // The one converted file is named, shortened to 40 characters.
    if (converted == 1) return SafeFormat(_("%s converted!"), {ShortenPath(lastConverted, 40)});
    return SafeFormat(_("%u files converted!"), {std::uint64_t{converted}});
}

std::string FileStatusText(const std::string& display) { return SafeFormat(_("File: %s"), {display}); }

namespace {

void Tally(TBatchResult& result, const TFileReport& report)
{
    // Skipped results also have ok set, so skipped is tested first.
    if (report.result.skipped) {
        ++result.skipped;
    } else if (report.result.ok) {
        ++result.converted;
        result.lastConverted = report.display;
    } else {
        ++result.failed;
    }
}

// Reports each file in batch order as soon as it is done, while the workers
// go on with later ones. Ends when every file is reported or none more will
// start; the pool joins on the way out, so files in progress finish first.
void ReportInOrder(TBatchRun& run, IBatchEvents& events, const std::stop_token& stop, TBatchResult& result)
{
    // Workers and this loop read the caller's token itself, so a file
    // either starts before the stop and is reported, or never starts.
    std::stop_callback wake(stop, [&] {
        // Notifying under the lock means no waiter can miss the wake-up between checking its
        // condition and going to sleep.
        std::lock_guard lock(run.mutex);
        run.changed.notify_all();
    });
    // The pool is destroyed when this function ends, and each jthread joins then, so files in
    // progress finish before RunBatch goes on.
    std::vector<std::jthread> pool;
    try {
        run.StartWorkers(pool, stop);
        const std::size_t n = run.files.size();
        events.BatchStarted(n);
        for (std::size_t i = 0; i < n; ++i) {
            const TBatchRun::TTurn turn = run.WaitForTurn(i, stop);
            // No later file will start either, so reporting ends here.
            if (turn == TBatchRun::TTurn::Never) break;
            // Dropped files are neither reported nor tallied, so RunBatch counts them as not
            // converted.
            if (turn == TBatchRun::TTurn::Dropped) continue;
            const std::string display = ShortenPath(run.files[i], 44);
            // FileStarted is called only once the file has been taken; the loop then blocks until
            // its result arrives.
            events.FileStarted(i, n, run.files[i], display);
            const TFileReport report{i, run.files[i], display, run.WaitForResult(i)};
            Tally(result, report);
            events.FileFinished(report);
        }
    } catch (const std::exception& e) {
        run.Fail(EngineError(ErrorCause::Unexpected, e.what()));
    } catch (...) {
        run.Fail(EngineError(ErrorCause::Unexpected, "?"));
    }
}

}  // namespace

TBatchResult RunBatch(const TBatchRequest& request, IBatchEvents& events, std::stop_token stop)
{
    TBatchResult result;
    std::error_code ec;
    // With neither a list nor patterns, or with no EPS folder, no events are sent and ran stays
    // false.
    if ((!request.Files && request.Patterns.empty()) || !fs::is_directory(request.EpsDir, ec)) return result;
    result.ran = true;

    const std::vector<std::string> files = BatchFiles(request);
    result.total = files.size();
    TBatchRun run(request, files);
    ReportInOrder(run, events, stop, result);
    result.failure = run.error;
    // Cancelled means nothing failed unexpectedly but fewer files were counted than listed, for
    // example after a stop or when files were dropped.
    result.cancelled = !result.failure && result.converted + result.failed + result.skipped < result.total;
    try {
        events.BatchFinished(result);
    } catch (...) {
        // A throw from BatchFinished becomes the batch failure unless one is already recorded.
        if (!result.failure) result.failure.emplace(ErrorCause::Unexpected, "BatchFinished");
    }
    return result;
}

}  // namespace lorvane
