#include "app/Batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "readers/Decoders.h"
#include "readers/PcxImage.h"
#include "readers/TargaImage.h"
#include "support/Error.h"
#include "support/Paths.h"
#include "support/Translate.h"
#include "tiff/TiffImage.h"

namespace lorvane {

namespace fs = std::filesystem;

namespace {

// The extension with its dot, as the original platform takes it: from the
// last dot of the file-name part.
std::string Extension(const std::string& FileName)
{
    const std::string name = fs::path(FileName).filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ErrorText(const EngineError& e)
{
    return e.Text([](const char* domain, const char* text) { return Translate(domain, text); });
}

// Types 0 and 1 go through a picture loader that picks its decoder by the
// file's own extension and knows only its own ones.
TBitmap LoadPicture(const std::string& FileName)
{
    const std::string ext = LowerCase(Extension(FileName));
    if (ext == ".bmp") return LoadBmpFile(FileName);
    if (ext == ".jpg" || ext == ".jpeg") return LoadJpegFile(FileName);
    throw EngineError(ErrorCause::UnknownExtension, ext);
}

}  // namespace

int OptionValue(const TConvertOptions& options)
{
    return (options.Compress ? emCompress : 0) + (options.Color ? emColor : 0) +
           (!options.Color && options.Invert ? emInvert : 0);
}

int FileType(const std::string& FileName)
{
    const std::string ext = LowerCase(Extension(FileName));
    if (ext.empty()) return -1;
    const std::string table = kTypeTable;
    // Every dot of the table follows its type digit, so a leading part of an
    // entry (".jp", a bare ".") selects that entry's type too.
    const auto at = table.find(ext);
    return at == std::string::npos ? -1 : table[at - 1] - '0';
}

std::string OutputName(const std::string& FileName, const std::string& EpsDir, TOutputFormat format)
{
    static constexpr const char* kExtensions[] = {".eps", ".tga", ".pcx", ".tif"};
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
        bmp = std::move(static_cast<TBitmap&>(tif));
        break;
    }
    case 6: bmp = LoadGifFile(FileName); break;
    default: throw EngineError(ErrorCause::UnknownExtension, Extension(FileName));
    }
    if (bmp.Empty()) throw EngineError(ErrorCause::EmptyImage);
    // The writer takes 1, 8 and 24 bits: the rest is widened.
    switch (bmp.PixelFormat()) {
    case pf4bit: bmp.SetPixelFormat(pf8bit); break;
    case pf15bit:
    case pf16bit:
    case pf32bit: bmp.SetPixelFormat(pf24bit); break;
    default: break;
    }
    return bmp;
}

TConvertResult ConvertFile(const std::string& FileName, const std::string& EpsDir, const TConvertOptions& options)
{
    TConvertResult r;
    try {
        const int type = FileType(FileName);
        if (type < 0) throw EngineError(ErrorCause::UnknownExtension, Extension(FileName));
        TBitmap bmp = DecodeFile(FileName, type);
        const std::string output = OutputName(FileName, EpsDir, options.Format);
        if (options.Format == TOutputFormat::Eps) {
            TEpsGraphic eps(OptionValue(options), options.Rotate);
            eps.FCreator = options.Creator;
            eps.FImgName = FileName;
            r.ok = eps.WriteToFile(output, bmp);
            if (!r.ok) r.reason = ErrorText(EngineError(ErrorCause::BadPixelFormat, std::to_string(bmp.PixelFormat())));
            return r;
        }
        TEpsGraphic(0, options.Rotate).RotateBitmap(bmp);
        switch (options.Format) {
        case TOutputFormat::Tga: {
            TTarga tga;
            tga.SetBitmap(bmp);
            tga.SetTargaType(options.Compress ? ttRLETrueColorImage : ttTrueColorImage);
            tga.SetColorDepth(cd24bit);
            tga.SaveToFile(output);
            break;
        }
        case TOutputFormat::Pcx: {
            TPCXImage pcx;
            pcx.Assign(bmp);
            pcx.SaveToFile(output);
            break;
        }
        default: {
            TTiffImage tif;
            static_cast<TBitmap&>(tif) = std::move(bmp);
            tif.SaveToTifFile(output, options.Compress);
            break;
        }
        }
        r.ok = true;
    } catch (const EngineError& e) {
        r.reason = ErrorText(e);
    } catch (const std::bad_alloc&) {
        r.reason = ErrorText(EngineError(ErrorCause::OutOfMemory));
    }
    return r;
}

std::vector<std::string> CollectFiles(const std::string& Dir, const std::string& Pattern)
{
    std::vector<std::string> out;
    const fs::path mask = JoinPath(Dir, Pattern, "");
    const std::string namePattern = mask.filename().string();
    if (namePattern.empty()) return out;
    // The folder part of the pattern is where the files are.
    const fs::path folder = mask.has_parent_path() ? mask.parent_path() : fs::path(".");
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    std::vector<std::string> names;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsRealEntry(name) || !MatchesMask(name, namePattern)) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = LowerCase(a), lb = LowerCase(b);
        return la != lb ? la < lb : a < b;
    });
    const std::string base = mask.has_parent_path() ? mask.parent_path().string() : std::string();
    for (const auto& n : names) out.push_back(JoinPath(base, n, ""));
    return out;
}

std::string ConvertErrorText(const std::string& display, const std::string& reason)
{
    return SafeFormat(_("Error converting:\r\n%s"), {display}) + "\r\n" + reason;
}

TBatchResult RunBatch(const TBatchRequest& request, IBatchShell& shell)
{
    TBatchResult result;
    if (!request.Files && request.Patterns.empty()) return result;
    std::error_code ec;
    if (!fs::is_directory(request.EpsDir, ec)) {
        if (!shell.ConfirmCreateFolder(
                SafeFormat(_("EPS-Directory: \r\n %s \r\ndoes not exist - Create?"), {request.EpsDir})))
            return result;
        ec.clear();
        if (request.EpsDir.empty()) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        else fs::create_directories(request.EpsDir, ec);
        if (ec || !fs::is_directory(request.EpsDir)) {
            shell.FolderNotCreated(request.EpsDir, ec ? ec.message() : std::string("not a folder"));
            return result;
        }
    }
    result.ran = true;

    std::vector<std::string> files;
    if (request.Files) {
        files = *request.Files;
    } else {
        std::string rest = request.Patterns;
        do {
            const std::string pattern = ReadNextItem(rest, ';');
            auto found = CollectFiles(request.ImageDir, pattern);
            files.insert(files.end(), found.begin(), found.end());
        } while (!rest.empty());
    }

    // Files run in parallel; a file waits for the earlier one that writes the
    // same EPS name, so the later picture is the one that stays.
    const std::size_t n = files.size();
    std::vector<std::string> outputs(n);
    std::vector<std::ptrdiff_t> previous(n, -1);
    std::map<std::string, std::size_t> lastWriter;
    for (std::size_t i = 0; i < n; ++i) {
        outputs[i] = OutputName(files[i], request.EpsDir, request.Options.Format);
        auto [at, fresh] = lastWriter.try_emplace(outputs[i], i);
        if (!fresh) previous[i] = static_cast<std::ptrdiff_t>(std::exchange(at->second, i));
    }
    std::vector<TConvertResult> results(n);
    std::vector<char> done(n, 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < n;) {
            if (previous[i] >= 0) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return done[static_cast<std::size_t>(previous[i])] != 0; });
            }
            TConvertResult r = ConvertFile(files[i], request.EpsDir, request.Options);
            {
                std::lock_guard lock(mutex);
                results[i] = std::move(r);
                done[i] = 1;
            }
            changed.notify_all();
        }
    };
    const unsigned jobs = std::max(1u, std::min<unsigned>(request.Jobs, static_cast<unsigned>(std::max<std::size_t>(n, 1))));
    // One job runs here, in order; several run on workers while this thread
    // reports in order.
    std::vector<std::thread> pool;
    if (jobs > 1)
        for (unsigned j = 0; j < jobs; ++j) pool.emplace_back(worker);
    else
        worker();

    std::string lastConverted;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string display = ShortenPath(files[i], 44);
        shell.FileStarted(i, n, files[i]);
        shell.Status(SafeFormat(_("File: %s"), {display}));
        shell.ProcessMessages();
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done[i] != 0; });
        }
        if (results[i].ok) {
            ++result.converted;
            lastConverted = display;
        } else {
            ++result.failed;
            shell.ConvertFailed(files[i], display, results[i].reason);
        }
    }
    for (auto& t : pool) t.join();

    if (result.converted == 0) result.finalStatus = _("No matching files found!");
    else if (result.converted == 1) result.finalStatus = SafeFormat(_("%s converted!"), {ShortenPath(lastConverted, 40)});
    else result.finalStatus = SafeFormat(_("%u files converted!"), {std::uint64_t{result.converted}});
    shell.Status(result.finalStatus);
    return result;
}

}  // namespace lorvane
