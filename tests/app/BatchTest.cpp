/*
 * Tests for the batch converter: the extension table and output names, pattern matching and file
 * order, final status texts, preparing the EPS folder, decoded pixel formats, events with one and
 * four workers, cancelling, failing callbacks, refusing to overwrite inputs, and pictures without
 * pixels. Pictures are copied from the e2e data folder into a fresh TempDir for each test.
 * RecordingEvents turns every batch event into a text line, so one vector comparison checks order
 * and wording together. TenFiles and Gate let the event tests fix which file fails and hold one
 * worker until a given report has arrived.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "app/Batch.h"
#include "app/Environment.h"
#include "common/BmpBuilder.h"
#include "common/Bytes.h"
#include "common/TempDir.h"
#include "common/TiffBuilder.h"
#include "support/Paths.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

// Sample pictures are only copied out of this folder, so no test writes into the shared data.
const fs::path kE2e = fs::path(LORVANE_TEST_DATA) / "e2e";

// Records every event, in order, as one line each.
class RecordingEvents : public IBatchEvents {
public:
    // One line per event. FileFinished adds a line only on failure, so the complete per-file
    // record is in reports.
    std::vector<std::string> calls;
    std::vector<TFileReport> reports;
    // The result of the last BatchFinished, kept so a test can compare it with what RunBatch
    // returned.
    TBatchResult finished;
    void BatchStarted(std::size_t n) override { calls.push_back("batch " + std::to_string(n)); }
    void FileStarted(std::size_t i, std::size_t n, const std::string&, const std::string& display) override
    {
        // The index arrives zero-based and is shown one-based: i = 0 of 10 gives "start 1/10".
        calls.push_back("start " + std::to_string(i + 1) + "/" + std::to_string(n));
        // Worded through FileStatusText, so the test compares the same text the user would read.
        calls.push_back("status: " + FileStatusText(display));
    }
    void FileFinished(const TFileReport& r) override
    {
        reports.push_back(r);
        if (!r.result.ok) calls.push_back("error: " + ConvertErrorText(r.display, r.result.Reason()));
    }
    void BatchFinished(const TBatchResult& r) override
    {
        finished = r;
        calls.push_back("status: " + r.FinalStatus());
    }
};

// Overwriting lets a test copy onto a name that already exists.
void Copy(const std::string& from, const fs::path& to) { fs::copy_file(kE2e / from, to, fs::copy_options::overwrite_existing); }

TBatchRequest Req(const std::string& dir, const std::string& patterns, const std::string& eps)
{
    TBatchRequest r;
    // The comma operator chains the three assignments in one statement.
    r.ImageDir = dir, r.Patterns = patterns, r.EpsDir = eps;
    return r;
}

// Keeps only the lines a user sees, those starting "status: " or "error: ". rfind with position 0
// is a prefix test, and it drops the "batch" and "start" lines.
std::vector<std::string> Statuses(const RecordingEvents& s)
{
    std::vector<std::string> out;
    for (const auto& c : s.calls)
        if (c.rfind("status: ", 0) == 0 || c.rfind("error: ", 0) == 0) out.push_back(c);
    return out;
}

}  // namespace

TEST(Batch, TypeTableAndNames)
{
    struct Case {
        const char* name;
        int type;
    };
    // The table shows that case does not matter (IMAGE.JPG, d.PCX) and that shortened extensions
    // still map: "x.jp" to 1, "x.b" and "x." to 0. A missing extension, ".eps", and a dot that
    // sits only in a folder name give -1.
    for (Case c : {Case{"a.bmp", 0}, Case{"IMAGE.JPG", 1}, Case{"b.jpeg", 1}, Case{"c.png", 2}, Case{"d.PCX", 3},
                   Case{"e.tga", 4}, Case{"f.tif", 5}, Case{"g.tiff", 5}, Case{"h.gif", 6}, Case{"x.jp", 1},
                   Case{"x.b", 0}, Case{"x.", 0}, Case{"noext", -1}, Case{"x.eps", -1}, Case{"dir.d/x", -1}}) {
        EXPECT_EQ(FileType(c.name), c.type) << c.name;
    }
    // The folder is replaced with or without a trailing slash, and only the last extension
    // changes: "a.b.png" becomes "a.b.eps".
    EXPECT_EQ(OutputName("/img/photo.jpg", "/eps"), "/eps/photo.eps");
    EXPECT_EQ(OutputName("/img/a.b.png", "/eps/"), "/eps/a.b.eps");
    // The packed values are fixed: Compress with Invert gives 6, and Color with Invert gives 1.
    EXPECT_EQ(OptionValue({.Compress = true, .Color = false, .Invert = true}), 6);
    EXPECT_EQ(OptionValue({.Compress = false, .Color = true, .Invert = true}), 1);
}

TEST(Batch, OrderCountsAndMessages)
{
    TempDir dir;
    const fs::path img = dir.path() / "img", eps = dir.path() / "eps";
    fs::create_directories(img / "sub.png");  // a folder that matches is never listed
    Copy("png-rgb.png", img / "b.png");
    Copy("jpeg-color.jpg", img / "a.jpg");
    // A leading dot does not hide a file; it is listed like any other.
    Copy("png-gray.png", img / ".hidden.png");
    Copy("gif-palette.gif", img / "photo.gif");
    Copy("png-palette.png", img / "photo.png");
    Copy("damaged-text.png", img / "z.png");
    fs::create_directories(eps);

    RecordingEvents shell;
    // Each pattern is matched in turn, and every match counts. "*.jpg" finds a.jpg (1). "*.PNG"
    // finds .hidden.png, b.png, photo.png and z.png (4), so case is ignored. "a*.jpg" finds a.jpg
    // again (1), and "photo.*" finds photo.gif and photo.png (2). That makes 8 conversions, of
    // which z.png fails: 7 converted, 1 failed.
    TBatchRequest req = Req(img.string(), "*.jpg;*.PNG;a*.jpg;photo.*", eps.string());
    // The same expected list holds for one and four workers, so events arrive in file order
    // whatever the number of jobs.
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        // The recorder is reused across both runs, so its lines are cleared before each one.
        shell.calls.clear();
        req.Jobs = jobs;
        TBatchResult r = RunBatch(req, shell);
        EXPECT_TRUE(r.ran);
        EXPECT_EQ(r.converted, 7u);  // a.jpg twice, photo.* both
        EXPECT_EQ(r.failed, 1u);
        // Status lines show the path shortened to 44 characters, so the expectation builds it the
        // same way.
        auto file = [&](const char* name) { return "status: File: " + ShortenPath((img / name).string(), 44); };
        // Within a pattern, matches come in name order (".hidden.png" sorts before "b.png"). The
        // error line follows its file directly, and the final count comes last.
        const std::vector<std::string> expected = {
            file("a.jpg"), file(".hidden.png"), file("b.png"), file("photo.png"), file("z.png"),
            "error: Error converting:\r\n" + ShortenPath((img / "z.png").string(), 44) + "\r\nPNG error: Not a PNG file",
            file("a.jpg"), file("photo.gif"), file("photo.png"), "status: 7 files converted!",
        };
        EXPECT_EQ(Statuses(shell), expected);
        // photo.gif and photo.png both write photo.eps: the later one, the PNG, stays.
        const std::string doc = ReadFileText((eps / "photo.eps").string());
        // The %%Title line tells which of the two inputs wrote the shared output.
        EXPECT_NE(doc.find("%%Title: photo.png"), std::string::npos);
    }
}

TEST(Batch, FinalMessages)
{
    TempDir dir;
    Copy("png-rgb.png", dir.path() / "only.png");
    Copy("damaged-text.png", dir.path() / "bad.png");
    Copy("damaged-text.png", dir.path() / "worse.png");
    struct Case {
        const char* patterns;
        std::string status;
        unsigned errors;
    };
    // Patterns are split at semicolons, and empty pieces are skipped. A leading blank stays part
    // of the pattern, so " *.png" finds nothing. When nothing converts, the text is "No matching
    // files found!" even if files failed.
    const Case kCases[] = {
        {"only.png;bad.png", "only.png converted!", 1},  // names the converted file, not the failed one
        {"bad.png;worse.png", "No matching files found!", 2},
        {"*.gif", "No matching files found!", 0},
        {"*.png; *.png", "only.png converted!", 2},  // the blank makes the second pattern match nothing
        {";only.png;", "only.png converted!", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.patterns);
        RecordingEvents shell;
        TBatchRequest req = Req(dir.path().string(), c.patterns, dir.path().string());
        TBatchResult r = RunBatch(req, shell);
        // Only the end is compared, because the status can begin with more text before the file
        // name.
        EXPECT_TRUE(r.FinalStatus().ends_with(c.status)) << r.FinalStatus();
        // The last event carries the same final text that the result returns.
        EXPECT_EQ(shell.calls.back(), "status: " + r.FinalStatus());
        EXPECT_EQ(r.failed, c.errors);
    }
    RecordingEvents shell;
    // Here both the pattern list and the EPS folder are missing or empty. The batch reports that
    // it did not run, and it raises no event at all.
    EXPECT_FALSE(RunBatch(Req(dir.path().string(), "", "/nowhere"), shell).ran);
    EXPECT_TRUE(shell.calls.empty());
}

TEST(Batch, MissingEpsFolder)
{
    TempDir dir;
    Copy("png-rgb.png", dir.path() / "a.png");
    const std::string deep = (dir.path() / "x" / "y" / "eps").string();
    std::vector<std::string> asked;
    // Builds a question handler that records each question and always gives the fixed answer. It
    // captures asked by reference, so the handler must not outlive this test.
    auto answer = [&](bool yes) {
        return [&asked, yes](const std::string& q) {
            asked.push_back(q);
            return yes;
        };
    };

    // Declining is the only answer that leaves the folder absent. The question quotes the path
    // between CR-LF breaks.
    EXPECT_EQ(PrepareEpsFolder(deep, answer(false)).state, TFolderState::Declined);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "EPS-Directory: \r\n " + deep + " \r\ndoes not exist - Create?");
    EXPECT_FALSE(fs::exists(deep));
    // The batch itself never asks: without its folder it does not run.
    RecordingEvents none;
    EXPECT_FALSE(RunBatch(Req(dir.path().string(), "*.png", deep), none).ran);
    EXPECT_TRUE(none.calls.empty());

    // Neither x nor y exists yet, so a yes creates the missing parent folders too.
    EXPECT_EQ(PrepareEpsFolder(deep, answer(true)).state, TFolderState::Created);
    // A folder that already exists is reported as such without a question, so asked stays at two.
    EXPECT_EQ(PrepareEpsFolder(deep, answer(true)).state, TFolderState::Exists);
    EXPECT_EQ(asked.size(), 2u);
    RecordingEvents events;
    EXPECT_EQ(RunBatch(Req(dir.path().string(), "*.png", deep), events).converted, 1u);
    EXPECT_TRUE(fs::exists(fs::path(deep) / "a.eps"));

    WriteFileBytes(dir.file("file"), "x");
    // A folder beneath a plain file, and an empty path, both fail with a reason even when the
    // answer is yes.
    for (std::string bad : {dir.file("file") + "/eps", std::string()}) {
        SCOPED_TRACE(bad);
        const TFolderCheck check = PrepareEpsFolder(bad, answer(true));
        EXPECT_EQ(check.state, TFolderState::Failed);
        EXPECT_FALSE(check.reason.empty());
    }
}

TEST(Batch, PatternWithAFolderPart)
{
    TempDir dir;
    fs::create_directories(dir.path() / "sub");
    Copy("png-rgb.png", dir.path() / "sub" / "in-sub.png");
    // A pattern may carry a subfolder part, and matches come back as full paths.
    const auto files = CollectFiles(dir.path().string(), "sub/*.png");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], (dir.path() / "sub" / "in-sub.png").string());
    // A missing image folder or an empty pattern yields an empty list rather than an error.
    EXPECT_TRUE(CollectFiles((dir.path() / "missing").string(), "*.png").empty());
    EXPECT_TRUE(CollectFiles(dir.path().string(), "").empty());
}

TEST(Batch, DecodedFormatsAreBroughtToWhatTheWriterTakes)
{
    struct Case {
        const char* file;
        TPixelFormat pf;
    };
    // Each decoded picture is brought to 1, 8 or 24 bits. 4-bit BMP and 4-bit or 16-bit gray
    // become 8-bit. 565, 555 and 32-bit BMP, and 32-bit Targa, become 24-bit. 1-bit pictures stay
    // 1-bit.
    for (Case c : {Case{"bmp-4.bmp", pf8bit}, Case{"bmp-565.bmp", pf24bit}, Case{"bmp-555.bmp", pf24bit},
                   Case{"bmp-32.bmp", pf24bit}, Case{"bmp-1.bmp", pf1bit}, Case{"tga-32.tga", pf24bit},
                   Case{"tif-gray4-miniswhite.tif", pf8bit}, Case{"png-gray16.png", pf8bit}, Case{"gif-palette.gif", pf8bit},
                   Case{"pcx-1.pcx", pf1bit}, Case{"jpeg-gray.jpeg", pf8bit}, Case{"tiff-rgb.tiff", pf24bit}}) {
        SCOPED_TRACE(c.file);
        const std::string path = (kE2e / c.file).string();
        EXPECT_EQ(DecodeFile(path, FileType(path)).PixelFormat(), c.pf);
    }
}

TEST(Batch, ExtensionsTheLoaderDoesNotKnow)
{
    TempDir dir;
    // FileType maps ".jp" to the JPEG type, yet conversion still refuses it and names the
    // extension.
    Copy("jpeg-color.jpg", dir.path() / "a.jp");
    auto r = ConvertFile(dir.file("a.jp"), dir.path().string(), {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.Reason(), "Unknown picture file extension (.jp)");
    // a.xyz does not exist, and the unknown extension is what is reported.
    r = ConvertFile(dir.file("a.xyz"), dir.path().string(), {});
    EXPECT_EQ(r.Reason(), "Unknown picture file extension (.xyz)");
}

// A result holds the cause and its arguments; the words come from the
// language the front end has when it asks, not the worker's.
TEST(Batch, ResultsAreWordedWhenTheFrontEndAsks)
{
    TempDir dir;
    const TConvertResult r = ConvertFile(dir.file("a.xyz"), dir.path().string(), {});
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->cause(), ErrorCause::UnknownExtension);
    EXPECT_EQ(r.failure->arg1(), ".xyz");
    // The same stored result is reworded after the language switch, so the words are made when
    // Reason() is called.
    SelectCatalogs("de");
    EXPECT_EQ(r.Reason(), "Unbekannte Bilddatei-Erweiterung (.xyz)");
    TBatchResult b;
    b.failure.emplace(ErrorCause::Unexpected, "x");
    EXPECT_EQ(b.Error().find("Unexpected"), std::string::npos) << b.Error();
    // The catalog choice is process-wide, so English is restored for the tests that follow.
    SelectCatalogs("en");
    EXPECT_EQ(b.Error(), "Unexpected failure: x");
}

namespace {

// Ten copies of one picture, and a request for them.
struct TenFiles {
    TempDir dir;
    // Ten files named a to j. d.png is damaged, so the report with index 3 always fails.
    fs::path img = dir.path() / "img", eps = dir.path() / "eps";
    TenFiles()
    {
        fs::create_directories(img);
        fs::create_directories(eps);
        for (char c = 'a'; c < 'a' + 10; ++c) Copy(c == 'd' ? "damaged-text.png" : "png-rgb.png", img / (std::string(1, c) + ".png"));
    }
    TBatchRequest request(unsigned jobs) const
    {
        TBatchRequest r = Req(img.string(), "*.png", eps.string());
        r.Jobs = jobs;
        return r;
    }
};

// Holds a worker until released; gives up after a while so a broken batch
// fails the test instead of hanging it.
class Gate {
public:
    // The flag is set under the lock before the notify, so a waiter cannot miss the opening.
    void open()
    {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(m_);
        // The predicate covers spurious wakeups. The result is false only when ten seconds pass
        // without open().
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace

TEST(BatchEvents, OrderAndContentsWithOneAndFourJobs)
{
    TenFiles t;
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        RecordingEvents events;
        const TBatchResult r = RunBatch(t.request(jobs), events);
        // One "batch" line, a start and a status line for each of the ten files, d.png's error
        // line, and the final status: 23 lines.
        ASSERT_EQ(events.calls.size(), 1u + 2 * 10 + 1 + 1);
        EXPECT_EQ(events.calls.front(), "batch 10");
        EXPECT_EQ(events.calls[1], "start 1/10");
        // The first nine files fill indexes 1 to 18, and d.png's error adds one more line, so the
        // tenth start lands at index 20 with either job count.
        EXPECT_EQ(events.calls[20], "start 10/10");
        EXPECT_EQ(events.calls.back(), "status: 9 files converted!");
        ASSERT_EQ(events.reports.size(), 10u);
        for (std::size_t i = 0; i < 10; ++i) {
            const TFileReport& rep = events.reports[i];
            // Reports come in index order even with four workers.
            EXPECT_EQ(rep.index, i);
            EXPECT_EQ(fs::path(rep.file).filename().string(), std::string(1, static_cast<char>('a' + i)) + ".png");
            EXPECT_EQ(rep.result.output, (t.eps / (std::string(1, static_cast<char>('a' + i)) + ".eps")).string());
            EXPECT_EQ(rep.result.ok, i != 3);
        }
        EXPECT_EQ(events.reports[3].result.cause, ErrorCause::PngError);
        EXPECT_EQ(events.reports[3].result.Reason(), "PNG error: Not a PNG file");
        EXPECT_EQ(r.converted, 9u);
        EXPECT_EQ(r.failed, 1u);
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(events.finished.converted, 9u);
    }
}

TEST(BatchEvents, ArriveWhileLaterFilesAreStillConverting)
{
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        TenFiles t;
        TBatchRequest req = t.request(jobs);
        Gate gate;
        std::atomic<bool> heldBack{false};
        // File 5 is held until the report for file 4 has been delivered. If reports were kept back
        // until the end, the wait would time out and set heldBack, and the test would fail instead
        // of hanging.
        req.BeforeConvert = [&](std::size_t i) {
            if (i == 5 && !gate.wait()) heldBack = true;
        };
        struct Events : RecordingEvents {
            Gate* gate;
            std::vector<bool> sawBeforeRelease;
            void FileFinished(const TFileReport& r) override
            {
                RecordingEvents::FileFinished(r);
                if (r.index == 4) gate->open();
            }
        } events;
        // The handler opens the gate from inside FileFinished, so it needs the gate declared
        // above.
        events.gate = &gate;
        const TBatchResult r = RunBatch(req, events);
        EXPECT_FALSE(heldBack) << "file 5 of the report waited for the whole batch";
        EXPECT_EQ(r.converted + r.failed, 10u);
    }
}

TEST(BatchEvents, CancelLetsNoFileStartAndLeavesOnlyCompleteOutputs)
{
    TenFiles t;
    TBatchRequest req = t.request(1);
    std::stop_source stop;
    // The cancel comes while the third file converts: it finishes, and
    // nothing after it starts.
    req.BeforeConvert = [&](std::size_t i) {
        // The stop is requested inside file 2's hook. That file still converts, and no later file
        // starts: exactly three outputs.
        if (i == 2) stop.request_stop();
    };
    RecordingEvents events;
    const TBatchResult r = RunBatch(req, events, stop.get_token());
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(events.finished.cancelled);
    EXPECT_EQ(r.converted, 3u);
    EXPECT_EQ(r.total, 10u);
    // The listing holds only the three finished outputs and no partial file.
    EXPECT_EQ(ListDir(t.eps), (std::vector<std::string>{"a.eps", "b.eps", "c.eps"}));
    for (const char* name : {"a.eps", "b.eps", "c.eps"}) {
        const std::string doc = ReadFileText((t.eps / name).string());
        // Every output ends with the full trailer, so none was cut off.
        EXPECT_TRUE(doc.ends_with("showpage currentdict /pgsave get restore end\r\n")) << name;
    }
}

TEST(BatchEvents, AFailingCallbackOrWorkerEndsTheBatchWithAnError)
{
    struct Case {
        const char* name;
        bool throwInEvents;
        unsigned jobs;
    };
    // Exceptions come either from the front end's FileFinished or from the per-file hook, each
    // with one and with four workers.
    for (Case c : {Case{"callback, 1 job", true, 1}, Case{"callback, 4 jobs", true, 4}, Case{"worker, 1 job", false, 1},
                   Case{"worker, 4 jobs", false, 4}}) {
        SCOPED_TRACE(c.name);
        TenFiles t;
        TBatchRequest req = t.request(c.jobs);
        if (!c.throwInEvents)
            req.BeforeConvert = [](std::size_t i) {
                if (i == 2) throw std::runtime_error("worker broke");
            };
        struct Events : RecordingEvents {
            bool fail = false;
            void FileFinished(const TFileReport& r) override
            {
                RecordingEvents::FileFinished(r);
                if (fail && r.index == 2) throw std::runtime_error("window broke");
            }
        } events;
        events.fail = c.throwInEvents;
        const TBatchResult r = RunBatch(req, events);
        // The batch's error text carries the exception's message, and the final event reports the
        // same error.
        EXPECT_NE(r.Error().find(c.throwInEvents ? "window broke" : "worker broke"), std::string::npos) << r.Error();
        EXPECT_EQ(events.finished.Error(), r.Error());
        // With several workers the others may finish every other file
        // before the failing one even starts; otherwise the batch stops short.
        if (c.throwInEvents || c.jobs == 1) {
            EXPECT_LT(r.converted + r.failed, 10u);
        }
        if (!c.throwInEvents) {
            // A worker's exception becomes an Unexpected failure on that file's own report.
            EXPECT_EQ(events.reports.at(2).result.cause, ErrorCause::Unexpected);
        }
    }
}

TEST(Batch, NeverWritesOverAPictureItReads)
{
    TempDir dir;
    Copy("png-rgb.png", dir.path() / "a.png");
    Copy("tiff-rgb.tiff", dir.path() / "a.tif");
    Copy("tga-32.tga", dir.path() / "a.tga");
    Copy("pcx-8.PCX", dir.path() / "b.pcx");
    // c.pcx is a hard link to b.pcx: two names for one file.
    fs::create_hard_link(dir.path() / "b.pcx", dir.path() / "c.pcx");
    const auto before = [&] {
        std::map<std::string, std::vector<std::uint8_t>> bytes;
        for (const auto& name : ListDir(dir.path())) bytes[name] = ReadFileBytes(dir.file(name));
        return bytes;
    }();
    // Each format writes its output into the input folder, where a.tif, a.tga, b.pcx and c.pcx
    // could be outputs. Any failure must be OutputIsInput, and every input keeps its bytes.
    for (TOutputFormat format : {TOutputFormat::Tif, TOutputFormat::Tga, TOutputFormat::Pcx}) {
        SCOPED_TRACE(static_cast<int>(format));
        TBatchRequest req = Req(dir.path().string(), kDefaultPatterns, dir.path().string());
        req.Options.Format = format;
        RecordingEvents events;
        RunBatch(req, events);
        for (const auto& rep : events.reports)
            if (!rep.result.ok) {
                EXPECT_EQ(rep.result.cause, ErrorCause::OutputIsInput) << rep.file;
            }
        for (const auto& [name, bytes] : before) EXPECT_EQ(ReadFileBytes(dir.file(name)), bytes) << name;
    }
    // Alone, a picture is still not written over itself, nor through a link.
    TConvertOptions tif;
    tif.Format = TOutputFormat::Tif;
    EXPECT_EQ(ConvertFile(dir.file("a.tif"), dir.path().string(), tif).cause, ErrorCause::OutputIsInput);
    TConvertOptions pcx;
    pcx.Format = TOutputFormat::Pcx;
    const TempDir other;
    // A link in another folder reaches b.pcx under a different path. It is still found to be the
    // input.
    fs::create_hard_link(dir.path() / "b.pcx", other.path() / "b.pcx");
    EXPECT_EQ(ConvertFile(dir.file("b.pcx"), other.path().string(), pcx).cause, ErrorCause::OutputIsInput);
    EXPECT_EQ(ReadFileBytes(dir.file("b.pcx")), before.at("b.pcx"));
}

TEST(Batch, OnlyRegularFilesAreRead)
{
    TempDir dir;
    fs::create_directories(dir.path() / "folder.png");
    // A named pipe has the matching extension but is not a regular file; opening one for reading
    // can wait for a writer.
    ASSERT_EQ(::mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    for (const char* name : {"folder.png", "pipe.png"}) {
        SCOPED_TRACE(name);
        const TConvertResult r = ConvertFile(dir.file(name), dir.path().string(), {});
        EXPECT_EQ(r.cause, ErrorCause::NotRegularFile);
    }
}

TEST(Batch, DeduplicateConvertsAFileOnce)
{
    TenFiles t;
    TBatchRequest req = t.request(2);
    req.Patterns = "a.png;*.png;A.PNG";
    // "a.png", "*.png" and "A.PNG" find 1 + 10 + 1 = 12 entries, since matching ignores case.
    // Deduplicating leaves the ten files.
    EXPECT_EQ(BatchFiles(req).size(), 12u);
    req.Deduplicate = true;
    EXPECT_EQ(BatchFiles(req).size(), 10u);
    // Another spelling of the same file is the same picture too.
    req.Files = std::vector<std::string>{(t.img / "a.png").string(), (t.img / "." / "a.png").string()};
    EXPECT_EQ(BatchFiles(req).size(), 1u);
}

// A picture of no pixels is a failure on every format and every road, with
// the one cause, and leaves no file: a raster format would otherwise write a
// header alone.
TEST(Batch, PicturesWithoutPixelsFailOnEveryFormat)
{
    TempDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in);
    auto save = [&](const char* name, const Bytes& b) { WriteFileBytes((in / name).string(), std::string(b.begin(), b.end())); };
    // Two BMPs, one with no columns and one with no rows.
    save("no-columns.bmp", BmpFile({.width = 0, .height = 3}, {}));
    save("no-rows.bmp", BmpFile({.width = 3, .height = 0}, {}));
    // A Targa assembled byte by byte, so that it has a header and no pixels.
    save("nothing.tga", ByteBuilder().u8(0).u8(0).u8(2).fill(5, 0).u16(0).u16(0).u16(0).u16(0).u8(24).u8(0).b);
    TiffBuilder tif;
    // A TIFF of four columns and no rows, built from its tags.
    tif.longTag(256, 4).longTag(257, 0).shortTag(258, 8).longTag(273, 8).longTag(279, 0);
    save("no-rows.tif", tif.build());
    struct Case {
        const char* name;
        TOutputFormat format;
        TRotate rotate;
        bool streamRows;
    };
    // Covers each output format, with rows streamed or taken whole, and with turns.
    const Case kCases[] = {
        {"EPS, row by row", TOutputFormat::Eps, trNone, true},
        {"EPS, whole", TOutputFormat::Eps, trNone, false},
        {"EPS, turned", TOutputFormat::Eps, trLeft, true},
        {"Targa", TOutputFormat::Tga, trNone, true},
        {"Targa, turned", TOutputFormat::Tga, trRight, true},
        {"PCX", TOutputFormat::Pcx, trNone, true},
        {"TIFF", TOutputFormat::Tif, trTurn, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir.path() / "out";
        fs::create_directories(out);
        TBatchRequest req = Req(in.string(), kDefaultPatterns, out.string());
        req.Options.Format = c.format;
        req.Options.Rotate = c.rotate;
        req.Options.StreamRows = c.streamRows;
        RecordingEvents events;
        const TBatchResult r = RunBatch(req, events);
        EXPECT_EQ(r.converted, 0u);
        // All four inputs fail, and none converts.
        EXPECT_EQ(r.failed, 4u);
        for (const auto& rep : events.reports) EXPECT_EQ(rep.result.cause, ErrorCause::EmptyImage) << rep.file;
        // No output file is left, not even a header.
        EXPECT_EQ(ListDir(out), std::vector<std::string>{});
    }
}
