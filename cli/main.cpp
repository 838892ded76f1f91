// lorvane-cli: the batch conversion from a command line, for people and for
// scripts, pipelines and cluster schedulers.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
// On Windows the CRT spells these functions with a leading underscore, so these two defines let
// TConsoleEvents call isatty(fileno(stdout)) on every platform.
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


// One line for a terminal: the engine's CR LF line breaks become blanks, and
// control characters of file names are escaped.
std::string OneLine(const std::string& text)
{
    std::string joined;
    joined.reserve(text.size());
    // Only a CR directly followed by LF is joined into one blank, and both bytes are consumed; a
    // lone CR or LF is copied and passed on to EscapeForTerminal as it is. Example: "Error
    // converting:\r\nx.png" becomes "Error converting: x.png".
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

// Writes the problem and a pointer to --help on standard error and returns 2, the usage-error
// status named in the help footer. main returns this value directly, and Usage throws it inside a
// TExit.
int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "lorvane-cli: %s\nTry 'lorvane-cli --help' for more information.\n", OneLine(problem).c_str());
    return 2;
}

// A JSON string: control characters escaped, bytes that are not UTF-8 shown
// as U+FFFD, so every line parses whatever a file is called.
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A quote or backslash gets a leading backslash and is kept.
        if (c == '"' || c == '\\') {
            out += '\\', out += static_cast<char>(c), ++i;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc, ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c), ++i;
        } else {
            // Valid UTF-8 passes; EscapeForTerminal keeps exactly those sequences.
            std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            const std::string piece = text.substr(i, len);
            // A multi-byte piece is kept only when EscapeForTerminal returns it unchanged.
            // Otherwise only the lead byte becomes U+FFFD and the scan goes on at the next byte,
            // so each bad byte yields its own replacement character.
            if (len > 1 && EscapeForTerminal(piece) == piece) out += piece, i += len;
            else out += "\xEF\xBF\xBD", ++i;
        }
    }
    return out + "\"";
}

// Console side of a batch. Progress goes to standard output: a bar when it is a terminal, one line
// per file otherwise. Failures go to standard error. When report_ is set, each finished file also
// adds one JSON line to it.
class TConsoleEvents final : public IBatchEvents {
public:
    // The bar is used only when not quiet and standard output is a terminal. Redirected output
    // gets plain lines instead, which scripts can read.
    TConsoleEvents(bool quiet, std::FILE* report) : quiet_(quiet), bar_(!quiet && isatty(fileno(stdout))), report_(report) {}

    // Nothing is shown when the batch starts; the first FileStarted draws the first progress.
    void BatchStarted(std::size_t) override {}
    void FileStarted(std::size_t index, std::size_t total, const std::string&, const std::string& display) override
    {
        if (quiet_) return;
        if (bar_) {
            // filled counts the files already reported, out of 30 cells, while the counter names
            // the file that starts now. Example: index 5 of 20 gives 30*5/20 = 7 '#' and "6/20".
            // total is not 0 here, because FileStarted is only called for existing files.
            const int width = 30, filled = static_cast<int>(width * index / total);
            std::printf("\r[%s%s] %zu/%zu", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                        std::string(static_cast<std::size_t>(width - filled), ' ').c_str(), index + 1, total);
        } else {
            std::printf("%s\n", OneLine(FileStatusText(display)).c_str());
        }
        // Flushed after each line, so progress shows at once even when standard output is a
        // buffered pipe.
        std::fflush(stdout);
    }
    void FileFinished(const TFileReport& report) override
    {
        const TConvertResult& r = report.result;
        if (report_) {
            // Skipped files also carry ok set (see ConvertInto), so skipped has to be tested
            // first.
            const char* status = r.skipped ? "skipped" : r.ok ? "converted" : "failed";
            // One JSON object per line. reason is null for any ok result, skipped ones included.
            // Every string field goes through JsonString.
            std::fprintf(report_,
                         "{\"source\":%s,\"output\":%s,\"status\":\"%s\",\"reason\":%s,\"pixels\":%llu,"
                         "\"bytes_in\":%llu,\"bytes_out\":%llu,\"milliseconds\":%.3f}\n",
                         JsonString(report.file).c_str(), JsonString(r.output).c_str(), status,
                         r.ok ? "null" : JsonString(r.Reason()).c_str(), static_cast<unsigned long long>(r.pixels),
                         static_cast<unsigned long long>(r.bytesIn), static_cast<unsigned long long>(r.bytesOut),
                         r.milliseconds);
            // Flushed per file, so a reader following the report sees each file as soon as it is
            // done.
            std::fflush(report_);
        }
        // Converted and skipped files add nothing to standard error.
        if (r.ok) return;
        // The bar is wiped first, so the error starts on a clean line instead of being appended to
        // a half-drawn bar.
        ClearBar();
        std::fprintf(stderr, "%s: %s\n", OneLine(SafeFormat(_("Error converting:\r\n%s"), {report.file})).c_str(),
                     OneLine(r.Reason()).c_str());
    }
    // A batch-wide failure is written to standard error even with --quiet; the summary line is
    // shown only without it.
    void BatchFinished(const TBatchResult& r) override
    {
        ClearBar();
        if (r.failure) std::fprintf(stderr, "lorvane-cli: %s\n", OneLine(r.Error()).c_str());
        if (quiet_) return;
        std::printf("%s\n", OneLine(Summary(r)).c_str());
        std::fflush(stdout);
    }

    // The last line of output: counts that cannot be mistaken for success.
    static std::string Summary(const TBatchResult& r)
    {
        // The counts are widened to 64 bits for SafeFormat's %u arguments.
        const std::uint64_t converted = r.converted, failed = r.failed, skipped = r.skipped;
        // After an interrupt, "not converted" is whatever was not counted. Example: total 10, with
        // 3 converted, 1 failed and 0 skipped, gives 6.
        if (r.cancelled)
            return SafeFormat(_("Interrupted: %u converted, %u failed, %u not converted"),
                              {converted, failed, std::uint64_t{r.total - r.converted - r.failed - r.skipped}});
        // For an empty batch, FinalStatus returns its "No matching files found!" text, because
        // converted is 0.
        if (r.total == 0) return r.FinalStatus();
        // The skipped count appears only when it is not zero.
        if (skipped) return SafeFormat(_("%u converted, %u failed, %u skipped"), {converted, failed, skipped});
        return SafeFormat(_("%u converted, %u failed"), {converted, failed});
    }

private:
    // The blanks overwrite the 33 characters of the bar and a counter of up to 15 characters. The
    // final CR leaves the cursor at the start of the line.
    void ClearBar()
    {
        if (bar_) std::printf("\r%s\r", std::string(48, ' ').c_str()), std::fflush(stdout);
    }

    bool quiet_, bar_;
    // Not owned: it is either stdout or a file closed by Run. Null means no report is written.
    std::FILE* report_;
};

// Ctrl-C and SIGTERM: the first stops the batch (no file starts, files in
// progress finish); a second ends the process at once, removing what is
// half written. Made first thing in main, so no signal finds the default
// action that would end the process with nothing said.
class TInterrupts {
public:
    // On Windows the constructor does nothing, so the token is never stopped and signal() stays 0.
    TInterrupts()
    {
#ifndef _WIN32
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGUSR1);  // the destructor's wake-up call
        // Blocked before any other thread exists, so every thread inherits it
        // and the signals reach only the watcher.
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        // The watcher starts after the mask is set, so it too has the signals blocked and receives
        // them only through sigwait.
        watcher_ = std::thread([this] { Watch(); });
#endif
    }
    // SIGUSR1 ends the watcher's sigwait loop. The join has to follow, because a std::thread
    // destroyed while still joinable ends the program.
    ~TInterrupts()
    {
#ifndef _WIN32
        pthread_kill(watcher_.native_handle(), SIGUSR1);
        watcher_.join();
#endif
    }
    TInterrupts(const TInterrupts&) = delete;
    TInterrupts& operator=(const TInterrupts&) = delete;

    // The token is stopped by the first SIGINT or SIGTERM. RunBatch and its workers read this same
    // token.
    std::stop_token token() const { return source_.get_token(); }
    // Returns the number of the most recent signal, or 0 when none came. Run turns a nonzero value
    // into its exit status.
    int signal() const { return signal_.load(); }

private:
#ifndef _WIN32
    void Watch()
    {
        // The loop ends on the destructor's SIGUSR1 or when sigwait fails.
        for (int sig; sigwait(&set_, &sig) == 0 && sig != SIGUSR1;) {
            // exchange returns the previous signal, so a nonzero value means this is the second
            // signal. _Exit skips destructors and atexit handlers, so the temporaries are removed
            // explicitly first. Status 128+sig gives 130 for SIGINT (2) and 143 for SIGTERM (15).
            if (signal_.exchange(sig) != 0) {
                RemovePendingTemporaries();
                std::_Exit(128 + sig);
            }
            // The first signal only requests a stop: no new file starts, and files in progress run
            // to their end.
            source_.request_stop();
        }
    }
    sigset_t set_;
    std::thread watcher_;
#endif
    std::stop_source source_;
    std::atomic<int> signal_{0};
};

// The names of a list, one per line or, with nul, NUL-separated as
// find -print0 writes them; empty entries are skipped.
std::vector<std::string> ReadList(std::istream& in, bool nul)
{
    // The whole stream is read into memory before it is split.
    const std::string all{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> names;
    const char sep = nul ? '\0' : '\n';
    // at may equal size(), so the final piece is examined as well. Empty pieces are skipped.
    // Example: "a\n\nb\n" gives "a" and "b".
    for (std::size_t at = 0; at <= all.size();) {
        std::size_t end = all.find(sep, at);
        if (end == std::string::npos) end = all.size();
        if (end > at) names.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// Levenshtein distance, kept in a single row. Example: "--colour" against "--color" is 1, one
// deleted 'u'.
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            // The three candidates are deletion, insertion and substitution. diagonal holds the
            // previous row's value at j-1, saved in up before row[j] is overwritten.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// "unknown option --colour; did you mean --color?" for the first argument
// that looks like an option the program does not know.
std::string UnknownOption(const CLI::App& app, int argc, char** argv)
{
    std::vector<std::string> known;
    for (const CLI::Option* o : app.get_options()) {
        // Every spelling an option accepts is collected, for example "--color" and "-c".
        for (const auto& l : o->get_lnames()) known.push_back("--" + l);
        for (const auto& s : o->get_snames()) known.push_back("-" + s);
    }
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Arguments after "--" are operands, not options.
        if (a == "--") break;
        // Plain arguments are skipped, and so is "-" alone, which stands for standard input.
        if (a.size() < 2 || a[0] != '-') continue;
        // "--colour=x" is compared as "--colour".
        a = a.substr(0, a.find('='));
        if (std::find(known.begin(), known.end(), a) != known.end()) continue;
        // Something like "-cq" bundles short flags and gets no suggestion.
        if (a.rfind("--", 0) != 0 && a.size() > 2) continue;  // a bundle of short flags
        std::string best;
        // A suggestion is offered only within distance 2. Because the test is strictly less, the
        // first known name wins a tie.
        std::size_t bestDistance = 3;
        for (const auto& k : known)
            if (const std::size_t d = EditDistance(a, k); d < bestDistance) best = k, bestDistance = d;
        // Only the first unknown option is reported.
        return "unknown option " + a + (best.empty() ? "" : "; did you mean " + best + "?");
    }
    // An empty result makes main fall back to CLI11's own message.
    return {};
}

// Parsed option values. maxPixels stays text until ApplyMaxPixels checks it after parsing.
struct TCliOptions {
    bool noCompress = false, color = false, invert = false, quiet = false, nul = false, skipExisting = false;
    bool keepJpeg = false;
    int rotate = 0, level = 2;
    std::string patterns, format = "eps", compression, lang, filesFrom, shard, report;
    unsigned jobs = DefaultJobCount();
    std::string maxPixels;
    std::vector<std::string> paths;
};

void DefineOptions(CLI::App& app, TCliOptions& o, const std::string& version)
{
    app.set_version_flag("--version", version);
    app.add_flag("--no-compress", o.noCompress, "write the samples without compression (as --compression none)");
    app.add_option("--compression", o.compression, "lzw (default), flate (smaller; a LanguageLevel 3 document) or none")
        ->type_name("METHOD")
        ->check(CLI::IsMember({"lzw", "flate", "none"}));
    app.add_flag("--keep-jpeg", o.keepJpeg,
                 "write a JPEG with its own data (DCTDecode) when the options keep its colours");
    app.add_option("--level", o.level, "the highest PostScript language level a document may need (2 or 3)")
        ->type_name("N")
        ->check(CLI::IsMember({2, 3}));
    app.add_flag("-c,--color", o.color, "colour output (default: gray)");
    app.add_flag("--invert", o.invert, "inverted gray values");
    app.add_option("-r,--rotate", o.rotate, "turn the picture clockwise by 0, 90, 180 or 270 degrees")
        ->type_name("DEG")
        ->check(CLI::IsMember({0, 90, 180, 270}));
    app.add_option("-p,--patterns", o.patterns, "file patterns of folders, separated by \";\" (default: every supported type)")
        ->type_name("LIST");
    app.add_option("-j,--jobs", o.jobs, "files converted at the same time (default: the number of cores)")
        ->type_name("N")
        ->check(CLI::Range(1, 1024));
    // This option is taken as text so that ApplyMaxPixels can word its own errors, including one
    // for numbers too large.
    app.add_option("--max-pixels", o.maxPixels, "refuse images of more pixels (default: 134217728)")->type_name("N");
    app.add_flag("-q,--quiet", o.quiet, "no progress and no summary on standard output");
    app.add_option("--format", o.format, "write eps (default), or tga, pcx or tif pictures instead")
        ->type_name("F")
        ->check(CLI::IsMember({"eps", "tga", "pcx", "tif"}));
    app.add_option("--lang", o.lang, "language of the messages (de for German; default: the system's)")
        ->type_name("CODE");
    app.add_option("--files-from", o.filesFrom, "read the names of the files to convert from FILE (- for standard input)")
        ->type_name("FILE");
    app.add_flag("-0,--null", o.nul, "names in lists are separated by NUL characters, as find -print0 writes them");
    app.add_option("--shard", o.shard, "convert only slice K of N of the sorted file list (every N-th file from the K-th)")
        ->type_name("K/N");
    app.add_flag("--skip-existing", o.skipExisting, "keep outputs newer than their picture and count them as skipped");
    app.add_option("--report", o.report, "write one JSON object per file to FILE (- for standard output)")
        ->type_name("FILE");
    // Every positional argument lands here; Run splits off the last one as the EPS folder.
    app.add_option("paths", o.paths, "image files, folders, or - for a list on standard input; the last is the EPS folder")
        ->type_name("SOURCE... EPS_FOLDER");
    app.footer(
        "Each SOURCE is an image file, a folder (its files matching the patterns), or - for a list of\n"
        "files on standard input. The last argument is the EPS folder, created when missing. Exit status:\n"
        "0 every file converted, 1 any failed, 2 usage error, 130/143 interrupted by SIGINT/SIGTERM.");
}

// Slice "K/N" of a cluster run.
bool ParseShard(const std::string& text, unsigned* k, unsigned* n)
{
    // Both numbers must fill their whole part, and 1 <= K <= N must hold. "2/4" passes, while
    // "0/4", "5/4", "2/", "-1/4" and "2/4x" fail. *k and *n may have been written even when the
    // result is false.
    const auto slash = text.find('/');
    if (slash == std::string::npos) return false;
    const char* b = text.data();
    const auto [kEnd, kError] = std::from_chars(b, b + slash, *k);
    const auto [nEnd, nError] = std::from_chars(b + slash + 1, b + text.size(), *n);
    return kError == std::errc() && nError == std::errc() && kEnd == b + slash && nEnd == b + text.size() && *k >= 1 &&
           *k <= *n;
}

}  // namespace

namespace {

// Ends the program early with the given status, its message already written.
struct TExit {
    // Thrown down to main, which returns status. Unwinding runs the destructors on the way, such
    // as the report file and the interrupt watcher.
    int status;
};

[[noreturn]] void Usage(const std::string& problem) { throw TExit{UsageError(problem)}; }

// The language comes first, so that even usage errors speak it. Without
// --lang: the program's configuration file (shared with the window), then
// the system's language. Catalogs are chosen once, before any batch runs.
void SelectLanguage(int argc, char** argv)
{
    // argv is scanned before CLI11 parses it. Only the first two characters are kept, so "de_DE"
    // gives "de", and the last --lang given wins.
    std::string language;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--lang" && i + 1 < argc) language = std::string(argv[i + 1]).substr(0, 2);
        else if (a.rfind("--lang=", 0) == 0) language = a.substr(7, 2);
    }
    // No language was given, or it was given empty as "--lang=". A trailing "--lang" with no value
    // is ignored.
    if (language.empty()) InitLanguage(kVendorFolder, "lorvane.cfg", {std::begin(kTextDomains), std::end(kTextDomains)}, {});
    else SelectCatalogs(language);
}

TOutputFormat FormatNamed(const std::string& name)
{
    // An unknown name falls to EPS; the option's check already limits names to these four.
    return name == "tga" ? TOutputFormat::Tga
           : name == "pcx" ? TOutputFormat::Pcx
           : name == "tif" ? TOutputFormat::Tif
                           : TOutputFormat::Eps;
}

void ApplyMaxPixels(const std::string& t)
{
    // An empty value keeps the limit that is already set.
    if (t.empty()) return;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // The "too large" message is used only for all-digit text. Text like "-5" or
    // "99999999999999999999x" goes on to the general message below.
    if (ec == std::errc::result_out_of_range && t.find_first_not_of("0123456789") == std::string::npos)
        Usage("--max-pixels " + t + " is too large (at most " + std::to_string(std::numeric_limits<std::uint64_t>::max()) + ")");
    // Trailing text such as "100k" and the value 0 are rejected.
    if (ec != std::errc() || end != t.data() + t.size() || n == 0) Usage("--max-pixels takes a positive number, not " + t);
    SetMaxPixels(n);  // once, before any batch runs
}

TBatchRequest RequestFrom(const TCliOptions& o, const std::string& version)
{
    TBatchRequest request;
    request.Jobs = o.jobs;
    request.Options.Creator = version;
    // The default, an empty --compression, means compressed (LZW). --no-compress and "none" both
    // turn compression off.
    request.Options.Compress = !o.noCompress && o.compression != "none";
    // Flate is set only by "flate". With --no-compress as well, Compress is false while Flate
    // stays true.
    request.Options.Flate = o.compression == "flate";
    request.Options.KeepJpeg = o.keepJpeg;
    request.Options.LanguageLevel = o.level;
    request.Options.Color = o.color;
    request.Options.Invert = o.invert;
    // 0, 90, 180 and 270 degrees become 0 to 3.
    request.Options.Rotate = static_cast<TRotate>(o.rotate / 90);
    request.Options.Format = FormatNamed(o.format);
    request.SkipExisting = o.skipExisting;
    // A file that two patterns or two arguments name is one picture.
    request.Deduplicate = true;
    return request;
}

// The files the sources name, in order: a folder's matching files, a file
// itself, and the lists of --files-from and "-".
std::vector<std::string> SourceFiles(const TCliOptions& o, const std::vector<std::string>& sources)
{
    // Without -p, folders are scanned with kDefaultPatterns.
    const std::string patterns = o.patterns.empty() ? std::string(kDefaultPatterns) : o.patterns;
    std::vector<std::string> files;
    bool stdinUsed = false;
    // Returns false when standard input was already read or the list file cannot be opened.
    auto addList = [&](const std::string& from) {
        if (from == "-") {
            // Standard input is read at most once, whether it was named by --files-from - or by
            // "-".
            if (stdinUsed) return false;
            stdinUsed = true;
            const auto names = ReadList(std::cin, o.nul);
            files.insert(files.end(), names.begin(), names.end());
            return true;
        }
        std::ifstream in(from, std::ios::binary);
        if (!in) return false;
        const auto names = ReadList(in, o.nul);
        files.insert(files.end(), names.begin(), names.end());
        return true;
    };
    // Names from --files-from come before the files of the sources.
    if (!o.filesFrom.empty() && !addList(o.filesFrom)) Usage("--files-from: cannot read " + o.filesFrom);
    for (const auto& source : sources) {
        if (source == "-") {
            if (!addList("-")) Usage("standard input can be read only once");
            continue;
        }
        std::error_code ec;
        // An error code is passed so a missing path is not thrown as an exception. It is then
        // handled as neither folder nor file.
        const auto status = fs::status(source, ec);
        if (fs::is_directory(status)) {
            // BatchFiles is reused with a request that has only a folder and patterns, to scan
            // that folder.
            TBatchRequest folder;
            folder.ImageDir = source, folder.Patterns = patterns;
            const auto found = BatchFiles(folder);
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::exists(status)) {
            files.push_back(source);
        } else {
            std::fprintf(stderr, "lorvane-cli: %s: %s\n", OneLine(source).c_str(),
                         std::make_error_code(std::errc::no_such_file_or_directory).message().c_str());
            // A missing source ends the run with status 2 before anything converts.
            throw TExit{2};
        }
    }
    return files;
}

int Run(TCliOptions& o, const std::string& version, const TInterrupts& interrupts)
{
    TBatchRequest request = RequestFrom(o, version);
    // The pixel limit is set before any file is listed or decoded.
    ApplyMaxPixels(o.maxPixels);
    unsigned shard = 1, shards = 1;
    if (!o.shard.empty() && !ParseShard(o.shard, &shard, &shards))
        Usage("--shard takes K/N with 1 <= K <= N, not " + o.shard);
    // With --files-from, the EPS folder alone is enough as a positional argument.
    const std::size_t needed = o.filesFrom.empty() ? 2 : 1;
    if (o.paths.size() < needed) Usage(needed == 2 ? "SOURCE and EPS_FOLDER are needed" : "EPS_FOLDER is needed");
    request.EpsDir = o.paths.back();
    const std::vector<std::string> sources(o.paths.begin(), o.paths.end() - 1);
    // The full list is built first, then sliced. With no --shard, 1/1 returns the list unchanged
    // and unsorted.
    request.Files = ShardFiles(SourceFiles(o, sources), shard, shards);

    FilePtr reportFile;
    std::FILE* report = nullptr;
    if (o.report == "-") {
        report = stdout;
        // The progress lines would mix with the JSON lines.
        o.quiet = true;  // the report owns standard output
    } else if (!o.report.empty()) {
        // The report file is opened before the folder is checked, so a bad report path is a usage
        // error. FilePtr closes it when Run returns or throws.
        reportFile.reset(std::fopen(o.report.c_str(), "w"));
        if (!reportFile) Usage("--report: cannot write " + o.report);
        report = reportFile.get();
    }

    // The confirm callback answers yes, so a missing EPS folder is created without asking.
    const TFolderCheck folder = PrepareEpsFolder(request.EpsDir, [](const std::string&) { return true; });
    if (folder.state == TFolderState::Failed) {
        std::fprintf(stderr, "%s\n",
                     OneLine(SafeFormat(_("Cannot create the EPS folder %s: %s"), {request.EpsDir, folder.reason})).c_str());
        return 1;
    }

    TConsoleEvents events(o.quiet, report);
    const TBatchResult r = RunBatch(request, events, interrupts.token());
    // An interrupted run exits with 128 plus the signal, whatever the files' results were.
    if (interrupts.signal()) return 128 + interrupts.signal();
    return r.failed || r.failure ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Constructed first, before any other thread exists, so that the blocked signal mask is
    // inherited by all of them.
    TInterrupts interrupts;
    // The language is chosen before parsing, so usage errors are shown in it.
    SelectLanguage(argc, argv);
    const std::string version = ProgVersName();
    TCliOptions o;
    CLI::App app{"Converts images (BMP, JPEG, PNG, GIF, PCX, Targa, TIFF) into EPS files.", "lorvane-cli"};
    DefineOptions(app, o, version);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // A near-miss suggestion replaces CLI11's text when one was found.
        const std::string unknown = UnknownOption(app, argc, argv);
        return UsageError(unknown.empty() ? e.what() : unknown);
    }
    try {
        return Run(o, version, interrupts);
    } catch (const TExit& e) {
        return e.status;
    }
}
