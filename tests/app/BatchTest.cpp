#include <gtest/gtest.h>

#include <filesystem>

#include "app/Batch.h"
#include "common/TempDir.h"
#include "support/Paths.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

const fs::path kE2e = fs::path(LORVANE_TEST_DATA) / "e2e";

// Records every call, in order, as one line each.
class RecordingShell final : public IBatchShell {
public:
    bool answer = true;
    std::vector<std::string> calls;
    bool ConfirmCreateFolder(const std::string& q) override
    {
        calls.push_back("ask: " + q);
        return answer;
    }
    void FolderNotCreated(const std::string& folder, const std::string&) override { calls.push_back("not created: " + folder); }
    void Status(const std::string& text) override { calls.push_back("status: " + text); }
    void FileStarted(std::size_t i, std::size_t n, const std::string&) override
    {
        calls.push_back("start " + std::to_string(i + 1) + "/" + std::to_string(n));
    }
    void ConvertFailed(const std::string&, const std::string& display, const std::string& reason) override
    {
        calls.push_back("error: " + ConvertErrorText(display, reason));
    }
};

void Copy(const std::string& from, const fs::path& to) { fs::copy_file(kE2e / from, to, fs::copy_options::overwrite_existing); }

TBatchRequest Req(const std::string& dir, const std::string& patterns, const std::string& eps)
{
    TBatchRequest r;
    r.ImageDir = dir, r.Patterns = patterns, r.EpsDir = eps;
    return r;
}

std::vector<std::string> Statuses(const RecordingShell& s)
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
    for (Case c : {Case{"a.bmp", 0}, Case{"IMAGE.JPG", 1}, Case{"b.jpeg", 1}, Case{"c.png", 2}, Case{"d.PCX", 3},
                   Case{"e.tga", 4}, Case{"f.tif", 5}, Case{"g.tiff", 5}, Case{"h.gif", 6}, Case{"x.jp", 1},
                   Case{"x.b", 0}, Case{"x.", 0}, Case{"noext", -1}, Case{"x.eps", -1}, Case{"dir.d/x", -1}}) {
        EXPECT_EQ(FileType(c.name), c.type) << c.name;
    }
    EXPECT_EQ(OutputName("/img/photo.jpg", "/eps"), "/eps/photo.eps");
    EXPECT_EQ(OutputName("/img/a.b.png", "/eps/"), "/eps/a.b.eps");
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
    Copy("png-gray.png", img / ".hidden.png");
    Copy("gif-palette.gif", img / "photo.gif");
    Copy("png-palette.png", img / "photo.png");
    Copy("damaged-text.png", img / "z.png");
    fs::create_directories(eps);

    RecordingShell shell;
    TBatchRequest req = Req(img.string(), "*.jpg;*.PNG;a*.jpg;photo.*", eps.string());
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        shell.calls.clear();
        req.Jobs = jobs;
        TBatchResult r = RunBatch(req, shell);
        EXPECT_TRUE(r.ran);
        EXPECT_EQ(r.converted, 7u);  // a.jpg twice, photo.* both
        EXPECT_EQ(r.failed, 1u);
        auto file = [&](const char* name) { return "status: File: " + ShortenPath((img / name).string(), 44); };
        const std::vector<std::string> expected = {
            file("a.jpg"), file(".hidden.png"), file("b.png"), file("photo.png"), file("z.png"),
            "error: Error converting:\r\n" + ShortenPath((img / "z.png").string(), 44) + "\r\nPNG error: Not a PNG file",
            file("a.jpg"), file("photo.gif"), file("photo.png"), "status: 7 files converted!",
        };
        EXPECT_EQ(Statuses(shell), expected);
        // photo.gif and photo.png both write photo.eps: the later one, the PNG, stays.
        const std::string doc = ReadFileText((eps / "photo.eps").string());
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
    const Case kCases[] = {
        {"only.png;bad.png", "only.png converted!", 1},  // names the converted file, not the failed one
        {"bad.png;worse.png", "No matching files found!", 2},
        {"*.gif", "No matching files found!", 0},
        {"*.png; *.png", "only.png converted!", 2},  // the blank makes the second pattern match nothing
        {";only.png;", "only.png converted!", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.patterns);
        RecordingShell shell;
        TBatchRequest req = Req(dir.path().string(), c.patterns, dir.path().string());
        TBatchResult r = RunBatch(req, shell);
        EXPECT_TRUE(r.finalStatus.ends_with(c.status)) << r.finalStatus;
        EXPECT_EQ(shell.calls.back(), "status: " + r.finalStatus);
        EXPECT_EQ(r.failed, c.errors);
    }
    RecordingShell shell;
    EXPECT_FALSE(RunBatch(Req(dir.path().string(), "", "/nowhere"), shell).ran);
    EXPECT_TRUE(shell.calls.empty());
}

TEST(Batch, MissingEpsFolder)
{
    TempDir dir;
    Copy("png-rgb.png", dir.path() / "a.png");
    const std::string deep = (dir.path() / "x" / "y" / "eps").string();
    TBatchRequest req = Req(dir.path().string(), "*.png", deep);

    RecordingShell no;
    no.answer = false;
    EXPECT_FALSE(RunBatch(req, no).ran);
    ASSERT_EQ(no.calls.size(), 1u);
    EXPECT_EQ(no.calls[0], "ask: EPS-Directory: \r\n " + deep + " \r\ndoes not exist - Create?");
    EXPECT_FALSE(fs::exists(deep));

    RecordingShell yes;
    EXPECT_EQ(RunBatch(req, yes).converted, 1u);
    EXPECT_TRUE(fs::exists(fs::path(deep) / "a.eps"));

    WriteFileBytes(dir.file("file"), "x");
    for (std::string bad : {dir.file("file") + "/eps", std::string()}) {
        SCOPED_TRACE(bad);
        RecordingShell s;
        req.EpsDir = bad;
        EXPECT_FALSE(RunBatch(req, s).ran);
        ASSERT_EQ(s.calls.size(), 2u);
        EXPECT_EQ(s.calls[1], "not created: " + bad);
    }
}

TEST(Batch, PatternWithAFolderPart)
{
    TempDir dir;
    fs::create_directories(dir.path() / "sub");
    Copy("png-rgb.png", dir.path() / "sub" / "in-sub.png");
    const auto files = CollectFiles(dir.path().string(), "sub/*.png");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], (dir.path() / "sub" / "in-sub.png").string());
    EXPECT_TRUE(CollectFiles((dir.path() / "missing").string(), "*.png").empty());
    EXPECT_TRUE(CollectFiles(dir.path().string(), "").empty());
}

TEST(Batch, DecodedFormatsAreBroughtToWhatTheWriterTakes)
{
    struct Case {
        const char* file;
        TPixelFormat pf;
    };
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
    Copy("jpeg-color.jpg", dir.path() / "a.jp");
    auto r = ConvertFile(dir.file("a.jp"), dir.path().string(), {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "Unknown picture file extension (.jp)");
    r = ConvertFile(dir.file("a.xyz"), dir.path().string(), {});
    EXPECT_EQ(r.reason, "Unknown picture file extension (.xyz)");
}
