// lorvane-cli against what users and attackers do to it: converting into the
// source folder, interrupting a batch, names that steer a terminal, pipes,
// long names, huge numbers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "cli/CliHelpers.h"
#include "common/TempDir.h"

using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

// Root of the test data, from LORVANE_TEST_DATA.
const fs::path kData = LORVANE_TEST_DATA;

// Maps each name ListDir returns to the file's full bytes, so a before/after comparison catches
// any changed file, matched by name.
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const fs::path& dir)
{
    std::map<std::string, std::vector<std::uint8_t>> bytes;
    for (const auto& name : ListDir(dir)) bytes[name] = ReadFileBytes((dir / name).string());
    return bytes;
}

// The last bytes of a complete EPS, CRLF included; a file that ends any other way was cut off.
const char* const kEpsEnd = "showpage currentdict /pgsave get restore end\r\n";

}  // namespace

// The output folder is the source folder: no run may change a byte of any source, and any error
// must be the collision refusal.
TEST(CliSafety, ConvertingIntoTheSourceFolderKeepsEverySource)
{
    TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    // Five sources share the stem "a", so each output format collides with one of them; b.jpg is
    // the only one without a same-stem source.
    for (auto [from, to] : {std::pair{"png-rgb.png", "a.png"}, {"tiff-rgb.tiff", "a.tif"}, {"tga-32.tga", "a.tga"},
                            {"pcx-8.PCX", "a.pcx"}, {"bmp-24.bmp", "a.bmp"}, {"jpeg-color.jpg", "b.jpg"}})
        fs::copy_file(kData / "e2e" / from, src / to);
    // The symlink gives a.tif a second name inside the batch.
    fs::create_symlink(src / "a.tif", src / "link.tif");
    // For eps only the sources and the messages are checked, not the exit status.
    for (const char* format : {"tif", "tga", "pcx", "eps"}) {
        SCOPED_TRACE(format);
        // Taken again each round, so files an earlier round added count as sources now.
        const auto before = Snapshot(src);
        CliRun r = RunCli(std::string("--format ") + format + " " + Quote(src.string()) + " " + Quote(src.string()), dir);
        for (const auto& [name, bytes] : before)
            EXPECT_EQ(ReadFileBytes((src / name).string()), bytes) << name << " was changed";
        // stderr may be empty; any line it has must be the refusal.
        for (const auto& line : Lines(r.err))
            EXPECT_NE(line.find("would replace a picture of this batch"), std::string::npos) << line;
        if (std::string(format) != "eps") {
            EXPECT_EQ(r.status, 1);
        }
    }
}

TEST(CliSafety, InterruptedBatchLeavesOnlyCompleteFiles)
{
    TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    // Twelve 2400 x 1600 24-bit noise BMPs, 7200 bytes a row and 11,520,000 bytes of pixels each,
    // so the batch lasts long enough to be interrupted.
    for (int i = 0; i < 12; ++i) WriteFileBytes((src / ("p" + std::to_string(10 + i) + ".bmp")).string(), NoiseBmp(2400, 1600, static_cast<unsigned>(i)));
    struct Case {
        const char* name;
        int signal;
        // Counted from the first line appearing in o.txt.
        int afterMs;  // after the first file started
        bool twice;
        int status;
    };
    // Expected statuses are 128 plus the signal number: SIGINT 2 gives 130, SIGTERM 15 gives 143.
    const Case kCases[] = {
        {"SIGINT at once", SIGINT, 0, false, 130},     {"SIGINT early", SIGINT, 150, false, 130},
        {"SIGINT later", SIGINT, 500, false, 130},     {"SIGTERM", SIGTERM, 300, false, 143},
        {"two Ctrl-C", SIGINT, 200, true, 130},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir.path() / "out";
        // Each case starts from an empty output folder.
        fs::remove_all(out);
        fs::create_directories(out);
        Child child({"--color", "--jobs", "2", src.string(), out.string()}, dir.file("o.txt"), dir.file("e.txt"));
        // A signal that comes before main runs ends any program; the batch
        // has begun once the first file is announced.
        for (int k = 0; k < 3000 && ReadFileText(dir.file("o.txt")).empty(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Runs after polling o.txt for up to 3000 x 2 ms = 6 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
        // If the child had already exited, the signal would test nothing.
        ASSERT_TRUE(child.running()) << "the batch ended before it could be interrupted";
        kill(child.pid, c.signal);
        // The second signal follows 5 ms later; the status must still be 130.
        if (c.twice) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            kill(child.pid, c.signal);
        }
        EXPECT_EQ(child.wait(), c.status);
        const auto names = ListDir(out);
        // Fewer than 12 outputs shows the signal arrived before the batch ended.
        EXPECT_LT(names.size(), 12u);
        for (const auto& name : names) {
            // Only complete .eps files may remain; no name starting with a dot is allowed.
            EXPECT_TRUE(name.ends_with(".eps") && name[0] != '.') << "left behind: " << name;
            EXPECT_TRUE(ReadFileText((out / name).string()).ends_with(kEpsEnd)) << name << " is cut short";
        }
        // The summary line is checked only for a single signal.
        if (!c.twice) {
            const auto lines = Lines(ReadFileText(dir.file("o.txt")));
            ASSERT_FALSE(lines.empty());
            // Files on disk are the converted ones, the rest are "not converted"; nothing fails,
            // because every input is valid.
            EXPECT_EQ(lines.back(), "Interrupted: " + std::to_string(names.size()) + " converted, 0 failed, " +
                                        std::to_string(12 - names.size()) + " not converted");
        }
    }
}

TEST(CliSafety, ReportsEachFileAsItFinishes)
{
    TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    // Ten 2000 x 1500 noise BMPs with one job, so files finish one after another.
    for (int i = 0; i < 10; ++i) WriteFileBytes((src / ("p" + std::to_string(i) + ".bmp")).string(), NoiseBmp(2000, 1500, static_cast<unsigned>(i)));
    const fs::path out = dir.path() / "out";
    Child child({"--jobs", "1", src.string(), out.string()}, dir.file("o.txt"), dir.file("e.txt"));
    // The second file's line is printed while later files are still to come.
    bool seen = false;
    // Polls for up to 3000 x 5 ms = 15 s for two lines.
    for (int k = 0; k < 3000 && !seen; ++k) {
        seen = Lines(ReadFileText(dir.file("o.txt"))).size() >= 2;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(child.running());
    // The child is still running and fewer than 10 outputs exist, so the lines were written before
    // the batch ended.
    EXPECT_LT(fs::exists(out) ? ListDir(out).size() : 0u, 10u);
    EXPECT_EQ(child.wait(), 0);
    // Without --quiet the summary is the last line.
    EXPECT_EQ(Lines(ReadFileText(dir.file("o.txt"))).back(), "10 converted, 0 failed");
}

TEST(CliSafety, NamesCannotSteerTheTerminal)
{
    TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    const std::string damaged = ReadFileText((kData / "e2e" / "damaged-text.png").string());
    // Each file is a damaged PNG, so its name reaches stderr; the names carry a newline, ESC and
    // BEL bytes, a carriage return and a 0xFF byte.
    WriteFileBytes((src / "line\nbreak.png").string(), damaged);
    WriteFileBytes((src / "title\x1b]0;owned\x07.png").string(), damaged);
    WriteFileBytes((src / "cr\rbad\xff.png").string(), damaged);
    CliRun r = RunCli(Quote(src.string()) + " " + Quote(dir.file("out")), dir);
    EXPECT_EQ(r.status, 1);
    const auto errors = Lines(r.err);
    ASSERT_EQ(errors.size(), 3u) << r.err;
    // The expected forms show these bytes as backslash escapes: \r and \n, or octal such as \377,
    // \033 and \007.
    EXPECT_NE(r.err.find("cr\\rbad\\377.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line\\nbreak.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("title\\033]0;owned\\007.png"), std::string::npos) << r.err;
    // No byte below 0x20 except newline may appear in either stream; bytes of 0x80 and above pass,
    // because of the unsigned char cast.
    for (char c : r.err + r.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST(CliSafety, OnlyRegularFilesAreOpened)
{
    TempDir dir;
    // A FIFO named like a PNG; opening it for reading would block until a writer appears, so it
    // has to be turned away by its type.
    ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    // /dev/zero is a character device with no end.
    for (const std::string& source : {dir.file("pipe.png"), std::string("/dev/zero")}) {
        SCOPED_TRACE(source);
        CliRun r = RunCli(Quote(source) + " " + Quote(dir.file("out")), dir);
        EXPECT_EQ(r.status, 1);
        ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find("Not a regular file"), std::string::npos) << r.err;
    }
}

TEST(CliSafety, LongNamesAndLargeNumbers)
{
    TempDir dir;
    const std::string png = ReadFileText((kData / "e2e" / "png-rgb.png").string());
    // Full name lengths of 240 and 255; the EPS name has the same length, since ".png" and ".eps"
    // are both four characters.
    for (std::size_t length : {240u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".png";
        WriteFileBytes(dir.file(name), png);
        CliRun r = RunCli("--quiet " + Quote(dir.file(name)) + " " + Quote(dir.file("out")), dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(dir.path() / "out" / (std::string(length - 4, 'n') + ".eps")));
    }
    struct Case {
        const char* value;
        int status;
        const char* message;
    };
    // 18446744073709551615 is 2^64 - 1, the largest value accepted, and one more is too large;
    // zero, negatives and trailing junk all get "positive number".
    const Case kCases[] = {
        {"18446744073709551615", 0, ""},
        {"1000000000000000000", 0, ""},
        {"18446744073709551616", 2, "too large"},
        {"99999999999999999999999", 2, "too large"},
        {"0", 2, "positive number"},
        {"-5", 2, "positive number"},
        {"12x", 2, "positive number"},
    };
    const std::string source = (kData / "e2e" / "png-rgb.png").string();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        CliRun r = RunCli(std::string("--quiet --max-pixels ") + c.value + " " + Quote(source) + " " + Quote(dir.file("out2")), dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An empty message is found at position 0, so for the accepted values only the status is
        // really checked.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// --max-pixels refuses every picture above the limit, whatever reads it and
// on either road (rows one at a time, or the picture whole to turn it), and
// lets a picture of exactly the limit through.
TEST(CliSafety, MaxPixelsRefusesOnlyLargerPictures)
{
    TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    // Copies every picture in e2e/ that is not damaged, and counts them.
    std::size_t pictures = 0;
    for (const auto& e : fs::directory_iterator(kData / "e2e"))
        if (e.path().filename().string().rfind("damaged-", 0) != 0) {
            fs::copy_file(e.path(), src / e.path().filename());
            ++pictures;
        }
    ASSERT_GE(pictures, 25u);  // every one 13 x 7: 91 pixels
    struct Case {
        const char* args;
        bool refused;
    };
    // 91 = 13 x 7, exactly the limit, passes; 90 refuses every picture; the --rotate cases take
    // the whole-picture road.
    const Case kCases[] = {
        {"--max-pixels 91", false},
        {"--max-pixels 91 --rotate 90", false},
        {"--max-pixels 90", true},
        {"--max-pixels 90 --rotate 90", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const fs::path out = dir.path() / "out";
        fs::remove_all(out);
        CliRun r = RunCli(std::string(c.args) + " " + Quote(src.string()) + " " + Quote(out.string()), dir);
        const std::string n = std::to_string(pictures);
        // The summary is checked before the status, on both paths.
        EXPECT_EQ(Lines(r.out).back(), c.refused ? "0 converted, " + n + " failed" : n + " converted, 0 failed");
        if (!c.refused) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        const auto errors = Lines(r.err);
        EXPECT_EQ(errors.size(), pictures);
        for (const auto& line : errors)
            EXPECT_TRUE(line.ends_with(" The image is too large: 13 x 7 pixels, more than the limit of 90 pixels")) << line;
        // Either no output folder was created, or it was left empty.
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
    }
}
