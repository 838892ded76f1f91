// The main window's decisions without the window: its settings file, the
// rule of its file dialog, its filter, its command line and its status line.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Environment.h"
#include "app/WindowModel.h"
#include "common/TempDir.h"
#include "common/ThrowCause.h"
#include "support/Error.h"
#include "support/IniFile.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

TEST(WindowSettings, DefaultsAndValuesRead)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* file;  // nullptr: no settings file
        bool compress, color, invert;
        int rotate;
    };
    // The expected values are in the order compress, color, invert, rotate; a missing file or
    // section gives the defaults true, false, false, 0.
    const Case kCases[] = {
        {"no file", nullptr, true, false, false, 0},
        {"no Config section", "[Other]\nColor=1\n", true, false, false, 0},
        {"every key", "[Config]\nCompress=0\nColor=1\nInvert=1\nRotate=3\n", false, true, true, 3},
        {"Rotate=2 is 180 degrees", "[config]\nrotate=2\n", true, false, false, 2},
        {"any non-zero number is true", "[Config]\nColor=7\nInvert=-1\n", true, true, true, 0},
        {"not numbers give the defaults", "[Config]\nCompress=yes\nColor=true\nRotate=2x\n", true, false, false, 0},
        {"Rotate outside 0..3", "[Config]\nRotate=4\n", true, false, false, 0},
        {"negative Rotate", "[Config]\nRotate=-1\n", true, false, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own file name, so the "no file" case really finds no file.
        const std::string ini = dir.file(std::string(c.name) + ".ini");
        if (c.file) WriteFileBytes(ini, c.file);
        const TWindowSettings s = LoadWindowSettings(ini);
        EXPECT_EQ(s.Compress, c.compress);
        EXPECT_EQ(s.Color, c.color);
        EXPECT_EQ(s.Invert, c.invert);
        EXPECT_EQ(s.Rotate, c.rotate);
        // None of these files holds history sections, so all three lists must come back empty.
        EXPECT_TRUE(s.Source.empty() && s.Files.empty() && s.Dest.empty());
    }
}

TEST(WindowSettings, SavedAndReadBackKeepingTheRestOfTheFile)
{
    TempDir dir;
    const std::string ini = dir.file("lorvane.ini");
    // Holds a comment line and a section the settings do not own, which must both survive. It also
    // holds an old Source section whose History9 must disappear when the section is rewritten.
    WriteFileBytes(ini, "; mine\n[Folders]\nHistory0=/keep\n[Source]\nHistory0=/old\nHistory9=/older\n");
    TWindowSettings s;
    s.Compress = false, s.Color = true, s.Invert = true, s.Rotate = 1;
    s.Source = {"/pictures/", "/scans/"};
    s.Files = {"*.jpg;*.png", "a \"b\".png"};
    // Ten destinations are saved, but only the first eight come back.
    for (int i = 0; i < 10; ++i) s.Dest.push_back("/eps" + std::to_string(i));
    SaveWindowSettings(ini, s);

    const TWindowSettings back = LoadWindowSettings(ini);
    EXPECT_FALSE(back.Compress);
    EXPECT_TRUE(back.Color);
    EXPECT_TRUE(back.Invert);
    EXPECT_EQ(back.Rotate, 1);
    EXPECT_EQ(back.Source, s.Source);
    EXPECT_EQ(back.Files, s.Files);  // stored without the '#' encoding
    ASSERT_EQ(back.Dest.size(), 8u);
    EXPECT_EQ(back.Dest.back(), "/eps7");

    // The file is opened raw to check how values are stored, not only that they load back.
    const TIniFile file(ini);
    EXPECT_EQ(file.ReadString("Config", "Compress"), "0");
    EXPECT_EQ(file.ReadString("Config", "Color"), "1");
    EXPECT_EQ(file.ReadString("Folders", "History0"), "/keep");
    EXPECT_EQ(file.ReadString("Source", "History9"), "");  // the section is replaced
    EXPECT_EQ(file.ReadString("Files", "History1"), "a \"b\".png");
    // The leading comment must still start the file after saving.
    EXPECT_EQ(ReadFileText(ini).rfind("; mine\n", 0), 0u);
}

TEST(WindowSettings, UnwritableFileThrowsWithTheReason)
{
    TempDir dir;
    // A folder where the file should be: no one, not even root, can write it.
    const std::string ini = dir.file("lorvane.ini");
    // A folder in place of the file makes creating or writing it fail.
    fs::create_directory(ini);
    const auto e = ErrorOf([&] { SaveWindowSettings(ini, {}); });
    ASSERT_TRUE(e) << "no error";
    // Either cause is accepted; the test only needs the failure to carry the path and a non-empty
    // reason.
    EXPECT_TRUE(e->cause() == ErrorCause::FileCreate || e->cause() == ErrorCause::FileWrite);
    EXPECT_EQ(e->arg1(), ini);
    EXPECT_FALSE(e->arg2().empty());
}

TEST(WindowSettings, FileNameFollowsTheProgram)
{
    // The settings file is the given folder, a slash, the program name and ".ini".
    EXPECT_EQ(SettingsFileName("/home/u/.config/Quillon"), "/home/u/.config/Quillon/" + ProgramName() + ".ini");
}

TEST(ImageFilesChoice, FolderOfTheFirstAndEveryName)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string imageDir;
        std::optional<std::string> folder;
        std::string patterns;
    };
    // Folder is set only when the first file's folder differs from imageDir as plain strings;
    // otherwise it stays empty. Patterns are the bare file names joined by ';', in the order
    // given.
    const Case kCases[] = {
        {"two files in another folder", {"/data/pics/a.png", "/data/pics/b.tga"}, "/home/", "/data/pics/", "a.png;b.tga"},
        {"same folder: unchanged", {"/data/pics/a.png"}, "/data/pics/", std::nullopt, "a.png"},
        {"compared exactly: no trailing separator", {"/data/pics/a.png"}, "/data/pics", "/data/pics/", "a.png"},
        {"compared exactly: case", {"/data/pics/a.png"}, "/data/Pics/", "/data/pics/", "a.png"},
        {"the dialog's order is kept", {"/x/z.gif", "/x/a.bmp", "/x/m.pcx"}, "", "/x/", "z.gif;a.bmp;m.pcx"},
        {"root folder", {"/a.png"}, "", "/", "a.png"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TImageFilesChoice choice = ChooseImageFiles(c.files, c.imageDir);
        EXPECT_EQ(choice.Folder, c.folder);
        EXPECT_EQ(choice.Patterns, c.patterns);
    }
}

TEST(DialogFilter, PairsOfDescriptionAndPatterns)
{
    // The built-in filter alternates description and pattern list, separated by '|'. Its eight
    // pairs begin with the combined list of all seven extensions.
    const auto english = ParseDialogFilter(kImageFilesFilter);
    ASSERT_EQ(english.size(), 8u);
    EXPECT_EQ(english[0].Description, "All supported image formats");
    EXPECT_EQ(english[0].Patterns,
              (std::vector<std::string>{"*.jpg", "*.bmp", "*.png", "*.pcx", "*.tga", "*.tif", "*.gif"}));
    EXPECT_EQ(english[7].Description, "GIF images");
    EXPECT_EQ(english[7].Patterns, std::vector<std::string>{"*.gif"});

    // The German descriptions after the first begin with a blank.
    const auto german = ParseDialogFilter("Alle|*.jpg;*.bmp| JPEG-Bilder|*.jpg|Ohne Muster");
    ASSERT_EQ(german.size(), 3u);
    EXPECT_EQ(german[1].Description, " JPEG-Bilder");
    EXPECT_TRUE(german[2].Patterns.empty());
}

TEST(StartupArguments, LongFormsBecomeTheProgramsOptions)
{
    struct Case {
        const char* name;
        std::vector<std::string> in, out;
    };
    // Double-dash forms become the program's single-dash form, with the value after a colon
    // whether it came as the next argument or after '='. Abbreviations stay as written, and a
    // missing value leaves the bare option.
    const Case kCases[] = {
        {"program's own forms pass", {"/lang:de", "-ini:x", "/p"}, {"/lang:de", "-ini:x", "/p"}},
        {"--lang de", {"--lang", "de"}, {"-lang:de"}},
        {"--lang=de", {"--lang=de"}, {"-lang:de"}},
        {"--ini path", {"--ini", "/tmp/a/"}, {"-ini:/tmp/a/"}},
        {"--portable", {"--portable"}, {"-portable"}},
        {"abbreviated --l de", {"--l", "de"}, {"-l:de"}},
        {"--lang as the last argument", {"--lang"}, {"-lang"}},
        {"other arguments pass", {"--", "-platform", "offscreen"}, {"--", "-platform", "offscreen"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartupArguments(c.in), c.out);
    }
    // The rewritten form is one ReadLanguageSetting understands.
    EXPECT_EQ(ReadLanguageSetting(StartupArguments({"--lang", "de"})), "de");
}

TEST(StatusAfterBatch, FinalTextCountOrNothing)
{
    TBatchResult done;
    done.ran = true, done.converted = 3, done.total = 3;
    TBatchResult cancelled = done;
    cancelled.cancelled = true, cancelled.converted = 2, cancelled.failed = 1, cancelled.total = 10;
    TBatchResult failed = done;
    // A recorded failure suppresses the final text even though the counts look complete.
    failed.failure.emplace(ErrorCause::Unexpected, "x");
    struct Case {
        const char* name;
        TBatchResult result;
        std::optional<std::string> want;
    };
    // The cancelled text reports converted of total (2 of 10), leaving the one failed file out.
    // nullopt means no final text at all.
    const Case kCases[] = {
        {"finished", done, "3 files converted!"},
        {"cancelled", cancelled, "Cancelled: 2 of 10 files converted"},
        {"ended by a failure", failed, std::nullopt},
        {"did not run", TBatchResult{}, std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusAfterBatch(c.result), c.want);
    }
}

TEST(WindowOptions, OptionsAndCreator)
{
    TWindowSettings s;
    s.Compress = false, s.Color = false, s.Invert = true, s.Rotate = 2;
    const TConvertOptions o = WindowOptions(s);
    // Compress off, colour off, invert on gives option value 2.
    EXPECT_EQ(OptionValue(o), 2);
    // A stored Rotate of 2 becomes the half turn.
    EXPECT_EQ(o.Rotate, trTurn);
    // The creator string is the program's name and version, exactly as ProgVersName gives it.
    EXPECT_EQ(o.Creator, "Lorvane (Version 2.1.1)");
    EXPECT_EQ(o.Creator, ProgVersName());
    EXPECT_EQ(o.Format, TOutputFormat::Eps);
}

TEST(InfoText, NameDateMakerAndAddress)
{
    // The name-and-version and the date are joined by " - ", and the lines are separated by CRLF.
    EXPECT_EQ(InfoText("Lorvane (Version 2.1.1)", "1.2.2027"),
              "Lorvane (Version 2.1.1) - 1.2.2027\r\n(c) The Lorvane developers\r\nE-Mail: lorvane@example.org");
}

}  // namespace

TEST(FolderButtons, StartFolderHomeAndFillIn)
{
    const std::string def = "/home/u/Documents/";
    struct Request {
        const char* name;
        TFolderRequest got, want;
    };
    // Each request is a start folder and a home folder. An empty image field falls back to the
    // documents folder with no home. An empty EPS field falls back to the image folder, then to
    // documents, and the EPS button's home is the image folder.
    const Request kRequests[] = {
        {"image button on its field", ImageDirRequest("/data/img/", def), {"/data/img/", ""}},
        {"image button on an empty field: documents, no home", ImageDirRequest("", def), {def, ""}},
        {"EPS button on its field, home is the image folder", EpsDirRequest("/out/", "/data/img/", def),
         {"/out/", "/data/img/"}},
        {"EPS button with an empty field opens the image folder", EpsDirRequest("", "/data/img/", def),
         {"/data/img/", "/data/img/"}},
        {"EPS button with both fields empty opens documents", EpsDirRequest("", "", def), {def, ""}},
    };
    for (const Request& r : kRequests) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.got, r.want);
    }

    struct Choice {
        const char* name;
        std::string eps, files;
        std::optional<std::string> wantEps, wantPatterns;
    };
    // ChooseImageDir fills only the fields that are empty: the EPS folder with the chosen image
    // folder and the patterns with "*.jpg". A field already set comes back as nullopt, meaning
    // unchanged.
    const Choice kChoices[] = {
        {"empty EPS folder and patterns are both filled", "", "", "/data/img/", "*.jpg"},
        {"an EPS folder already set stays", "/out/", "", std::nullopt, "*.jpg"},
        {"patterns already set stay", "", "*.png", "/data/img/", std::nullopt},
        {"nothing empty: nothing else changes", "/out/", "a.tga", std::nullopt, std::nullopt},
    };
    for (const Choice& c : kChoices) {
        SCOPED_TRACE(c.name);
        const TImageDirChoice got = ChooseImageDir("/data/img/", c.eps, c.files);
        EXPECT_EQ(got.EpsDir, c.wantEps);
        EXPECT_EQ(got.Patterns, c.wantPatterns);
    }
}
