// lorvane-cli: the batch conversion from a command line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "app/Batch.h"
#include "app/Environment.h"
#include "support/Limits.h"
#include "support/Paths.h"
#include "support/Translate.h"

using namespace lorvane;
namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "Usage: lorvane-cli [--no-compress] [--color] [--invert] [--rotate 0|90|180|270]\n"
    "                   [--patterns \"P1;P2\"] [--jobs N] [--max-pixels N] [--quiet]\n"
    "                   [--format eps|tga|pcx|tif] [--lang CODE]\n"
    "                   SOURCE EPS_FOLDER\n"
    "\n"
    "Converts the images of SOURCE (a folder, or one image file) into EPS files in\n"
    "EPS_FOLDER, which is created when missing.\n"
    "\n"
    "  --no-compress    write the samples without LZW compression\n"
    "  --color          colour output (default: gray)\n"
    "  --invert         inverted gray values\n"
    "  --rotate DEG     turn the picture clockwise by 90, 180 or 270 degrees\n"
    "  --patterns LIST  file patterns separated by \";\" (default: every supported type)\n"
    "  --jobs N         files converted at the same time (default: the number of cores)\n"
    "  --max-pixels N   refuse images of more pixels (default: 134217728)\n"
    "  --quiet          no progress and no final status on standard output\n"
    "  --lang CODE      language of the messages (de for German; default: the system's)\n"
    "  --format F       write eps (default), or tga, pcx or tif pictures instead; these\n"
    "                   keep their colours, Targa is run-length and TIFF LZW unless\n"
    "                   --no-compress\n";

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "lorvane-cli: %s\n\n%s", problem.c_str(), kUsage);
    return 2;
}

bool ParseNumber(const std::string& text, std::uint64_t* value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return false;
    *value = std::stoull(text);
    return true;
}

std::string OneLine(std::string text)
{
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
    return text;
}

class TConsoleShell final : public IBatchShell {
public:
    TConsoleShell(bool quiet) : quiet_(quiet), bar_(!quiet && isatty(fileno(stdout))) {}

    bool ConfirmCreateFolder(const std::string&) override { return true; }
    void FolderNotCreated(const std::string& folder, const std::string& reason) override
    {
        std::fprintf(stderr, "%s\n",
                     OneLine(SafeFormat(_("Cannot create the EPS folder %s: %s"), {folder, reason})).c_str());
        failedFolder = true;
    }
    void FileStarted(std::size_t index, std::size_t total, const std::string&) override
    {
        index_ = index, total_ = total;
    }
    void Status(const std::string& text) override
    {
        if (quiet_) return;
        if (index_ < total_) {
            // "File: %s" of the file in progress.
            if (bar_) {
                const int width = 30, filled = static_cast<int>(width * index_ / total_);
                std::printf("\r[%s%s] %zu/%zu", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                            std::string(static_cast<std::size_t>(width - filled), ' ').c_str(), index_ + 1, total_);
            } else {
                std::printf("%s\n", OneLine(text).c_str());
            }
            index_ = total_;  // the next Status is the final one unless another file starts
        } else {
            if (bar_ && total_) std::printf("\r%s\r", std::string(48, ' ').c_str());
            std::printf("%s\n", OneLine(text).c_str());
        }
        std::fflush(stdout);
    }
    void ConvertFailed(const std::string& file, const std::string&, const std::string& reason) override
    {
        if (bar_) std::printf("\r%s\r", std::string(48, ' ').c_str()), std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", OneLine(SafeFormat(_("Error converting:\r\n%s"), {file})).c_str(),
                     OneLine(reason).c_str());
    }

    bool failedFolder = false;

private:
    bool quiet_, bar_;
    std::size_t index_ = 0, total_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    TBatchRequest request;
    request.Jobs = std::max(1u, std::thread::hardware_concurrency());
    request.Options.Creator = "Lorvane 2.1";
    bool quiet = false, patternsGiven = false;
    // The language comes first, so that even usage errors speak it.
    // Without --lang, the program's own choice: its configuration file
    // (shared with the window), else the system's language.
    std::string language;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--lang") language = std::string(argv[i + 1]).substr(0, 2);
    if (language.empty()) InitLanguage("Quillon", "lorvane.cfg", {"default", "dialogs", "units", "graphics"}, {});
    else SelectCatalogs(language);
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        std::uint64_t n = 0;
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (a == "--no-compress") {
            request.Options.Compress = false;
        } else if (a == "--color") {
            request.Options.Color = true;
        } else if (a == "--invert") {
            request.Options.Invert = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--rotate") {
            if (!value(&v)) return Usage("--rotate needs 0, 90, 180 or 270");
            if (v == "0") request.Options.Rotate = trNone;
            else if (v == "90") request.Options.Rotate = trLeft;
            else if (v == "180") request.Options.Rotate = trTurn;
            else if (v == "270") request.Options.Rotate = trRight;
            else return Usage("--rotate takes 0, 90, 180 or 270, not " + v);
        } else if (a == "--patterns") {
            if (!value(&request.Patterns)) return Usage("--patterns needs a list");
            patternsGiven = true;
        } else if (a == "--format") {
            if (!value(&v)) return Usage("--format needs eps, tga, pcx or tif");
            if (v == "eps") request.Options.Format = TOutputFormat::Eps;
            else if (v == "tga") request.Options.Format = TOutputFormat::Tga;
            else if (v == "pcx") request.Options.Format = TOutputFormat::Pcx;
            else if (v == "tif") request.Options.Format = TOutputFormat::Tif;
            else return Usage("--format takes eps, tga, pcx or tif, not " + v);
        } else if (a == "--lang") {
            if (!value(&v)) return Usage("--lang needs a language code");
        } else if (a == "--jobs") {
            if (!value(&v) || !ParseNumber(v, &n) || n == 0 || n > 1024) return Usage("--jobs takes a number from 1 to 1024");
            request.Jobs = static_cast<unsigned>(n);
        } else if (a == "--max-pixels") {
            if (!value(&v) || !ParseNumber(v, &n) || n == 0) return Usage("--max-pixels takes a positive number");
            SetMaxPixels(n);
        } else if (a.size() > 1 && a[0] == '-' && a != "--") {
            return Usage("unknown option " + a);
        } else {
            if (a == "--") {
                for (++i; i < argc; ++i) positional.push_back(argv[i]);
                break;
            }
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return Usage("SOURCE and EPS_FOLDER are needed");
    const std::string source = positional[0];
    request.EpsDir = positional[1];
    std::error_code ec;
    const auto status = fs::status(source, ec);
    if (fs::is_directory(status)) {
        request.ImageDir = source;
        if (!patternsGiven) request.Patterns = kDefaultPatterns;
    } else if (fs::exists(status)) {
        request.Files = std::vector<std::string>{source};
    } else {
        std::fprintf(stderr, "lorvane-cli: %s: %s\n", source.c_str(), std::make_error_code(std::errc::no_such_file_or_directory).message().c_str());
        return 2;
    }
    if (request.Patterns.empty() && !request.Files) return Usage("the pattern list is empty");

    TConsoleShell shell(quiet);
    const TBatchResult r = RunBatch(request, shell);
    if (shell.failedFolder) return 1;
    return r.failed ? 1 : 0;
}
