// lorvane-cli: the batch conversion from a command line.
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stop_token>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "app/Batch.h"
#include "app/Environment.h"
#include "support/Limits.h"
#include "support/OutputFile.h"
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
    std::fprintf(stderr, "lorvane-cli: %s\n\n%s", EscapeForTerminal(problem).c_str(), kUsage);
    return 2;
}

// A decimal number of up to 64 bits; "too large" beyond.
enum class TNumber { Ok, Bad, TooLarge };
TNumber ParseNumber(const std::string& text, std::uint64_t* value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return TNumber::Bad;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (ec == std::errc::result_out_of_range) return TNumber::TooLarge;
    return ec == std::errc() && end == text.data() + text.size() ? TNumber::Ok : TNumber::Bad;
}

// One line for a terminal: the engine's CR LF line breaks become blanks, and
// control characters of file names are escaped.
std::string OneLine(const std::string& text)
{
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            joined += ' ';
            ++i;
        } else {
            joined += text[i];
        }
    }
    return EscapeForTerminal(joined);
}

class TConsoleEvents final : public IBatchEvents {
public:
    explicit TConsoleEvents(bool quiet) : quiet_(quiet), bar_(!quiet && isatty(fileno(stdout))) {}

    void BatchStarted(std::size_t) override {}
    void FileStarted(std::size_t index, std::size_t total, const std::string&, const std::string& status) override
    {
        if (quiet_) return;
        if (bar_) {
            const int width = 30, filled = static_cast<int>(width * index / total);
            std::printf("\r[%s%s] %zu/%zu", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                        std::string(static_cast<std::size_t>(width - filled), ' ').c_str(), index + 1, total);
        } else {
            std::printf("%s\n", OneLine(status).c_str());
        }
        std::fflush(stdout);
    }
    void FileFinished(const TFileReport& report) override
    {
        if (report.result.ok) return;
        ClearBar();
        std::fprintf(stderr, "%s: %s\n", OneLine(SafeFormat(_("Error converting:\r\n%s"), {report.file})).c_str(),
                     OneLine(report.result.reason).c_str());
    }
    void BatchFinished(const TBatchResult& r) override
    {
        ClearBar();
        if (!r.error.empty()) std::fprintf(stderr, "lorvane-cli: %s\n", OneLine(r.error).c_str());
        if (quiet_) return;
        std::string summary;
        const std::uint64_t converted = r.converted, failed = r.failed;
        if (r.cancelled)
            summary = SafeFormat(_("Interrupted: %u converted, %u failed, %u not converted"),
                                 {converted, failed, std::uint64_t{r.total - r.converted - r.failed}});
        else if (r.total == 0)
            summary = r.finalStatus;
        else
            summary = SafeFormat(_("%u converted, %u failed"), {converted, failed});
        std::printf("%s\n", OneLine(summary).c_str());
        std::fflush(stdout);
    }

private:
    void ClearBar()
    {
        if (bar_) std::printf("\r%s\r", std::string(48, ' ').c_str()), std::fflush(stdout);
    }

    bool quiet_, bar_;
};

// Ctrl-C and SIGTERM: the first stops the batch (no file starts, files in
// progress finish); a second ends the process at once, removing what is
// half written.
class TInterrupts {
public:
    TInterrupts()
    {
#ifndef _WIN32
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        // Blocked before any other thread exists, so every thread inherits it
        // and the signals reach only the watcher.
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        watcher_ = std::jthread([this](std::stop_token stop) { Watch(stop); });
#endif
    }
    std::stop_token token() const { return source_.get_token(); }
    int signal() const { return signal_.load(); }

private:
#ifndef _WIN32
    void Watch(std::stop_token stop)
    {
        const timespec tick{0, 100 * 1000 * 1000};
        while (!stop.stop_requested()) {
            const int sig = sigtimedwait(&set_, nullptr, &tick);
            if (sig <= 0) continue;
            if (signal_.exchange(sig) != 0) {
                RemovePendingTemporaries();
                std::_Exit(128 + sig);
            }
            source_.request_stop();
        }
    }
    sigset_t set_;
#endif
    std::stop_source source_;
    std::atomic<int> signal_{0};
    std::jthread watcher_;  // last: it stops and joins before the rest goes
};

}  // namespace

int main(int argc, char** argv)
{
#ifndef _WIN32
    // A Ctrl-C while the program is still starting waits for TInterrupts
    // below, instead of ending the process before it can report anything.
    sigset_t early;
    sigemptyset(&early);
    sigaddset(&early, SIGINT);
    sigaddset(&early, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &early, nullptr);
#endif
    TBatchRequest request;
    request.Jobs = std::max(1u, std::thread::hardware_concurrency());
    bool quiet = false, patternsGiven = false;
    // The language comes first, so that even usage errors speak it.
    // Without --lang, the program's own choice: its configuration file
    // (shared with the window), else the system's language.
    std::string language;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--lang") language = std::string(argv[i + 1]).substr(0, 2);
    if (language.empty()) InitLanguage("Quillon", "lorvane.cfg", {"default", "dialogs", "units", "graphics"}, {});
    else SelectCatalogs(language);
    request.Options.Creator = ProgVersName();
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
            if (!value(&v) || ParseNumber(v, &n) != TNumber::Ok || n == 0 || n > 1024)
                return Usage("--jobs takes a number from 1 to 1024");
            request.Jobs = static_cast<unsigned>(n);
        } else if (a == "--max-pixels") {
            if (!value(&v)) return Usage("--max-pixels needs a number");
            const TNumber parsed = ParseNumber(v, &n);
            if (parsed == TNumber::TooLarge) return Usage("--max-pixels " + v + " is too large (at most 18446744073709551615)");
            if (parsed != TNumber::Ok || n == 0) return Usage("--max-pixels takes a positive number");
            // Set once, before any batch runs.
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
        std::fprintf(stderr, "lorvane-cli: %s: %s\n", OneLine(source).c_str(),
                     std::make_error_code(std::errc::no_such_file_or_directory).message().c_str());
        return 2;
    }
    if (request.Patterns.empty() && !request.Files) return Usage("the pattern list is empty");
    // A file two patterns match is one picture: converting it twice would
    // only count it twice.
    request.Deduplicate = true;

    const TFolderCheck folder = PrepareEpsFolder(request.EpsDir, [](const std::string&) { return true; });
    if (folder.state == TFolderState::Failed) {
        std::fprintf(stderr, "%s\n",
                     OneLine(SafeFormat(_("Cannot create the EPS folder %s: %s"), {request.EpsDir, folder.reason})).c_str());
        return 1;
    }

    TInterrupts interrupts;
    TConsoleEvents events(quiet);
    const TBatchResult r = RunBatch(request, events, interrupts.token());
    if (interrupts.signal()) return 128 + interrupts.signal();
    return r.failed || !r.error.empty() ? 1 : 0;
}
