// lorvane-cli against what users and attackers do to it: converting into the
// source folder, interrupting a batch, names that steer a terminal, pipes,
// long names, huge numbers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "common/TempDir.h"

extern char** environ;

using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

const fs::path kData = LORVANE_TEST_DATA;

struct CliRun {
    int status;
    std::string out, err;
};

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CliRun RunCli(const std::string& args, const TempDir& dir)
{
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    const std::string cmd = "LANGUAGE= LC_ALL=C timeout 60 " + std::string(LORVANE_CLI) + " " + args + " >" + Quote(out) +
                            " 2>" + Quote(err);
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFileText(out), ReadFileText(err)};
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::map<std::string, std::vector<std::uint8_t>> Snapshot(const fs::path& dir)
{
    std::map<std::string, std::vector<std::uint8_t>> bytes;
    for (const auto& name : ListDir(dir)) bytes[name] = ReadFileBytes((dir / name).string());
    return bytes;
}

// A 24-bit BMP of noise: large enough that converting it takes a moment.
std::string NoiseBmp(int width, int height, unsigned seed)
{
    const std::uint32_t row = static_cast<std::uint32_t>((width * 3 + 3) & ~3);
    const std::uint32_t size = 54 + row * static_cast<std::uint32_t>(height);
    std::string b(size, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<char>(v >> (8 * k));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    b[26] = 1, b[28] = 24;
    std::mt19937 random(seed);
    for (std::size_t i = 54; i < b.size(); ++i) b[i] = static_cast<char>(random() >> 24);
    return b;
}

// A running lorvane-cli with its output in files.
struct Child {
    pid_t pid = -1;
    int status = 0;

    Child(const std::vector<std::string>& args, const std::string& out, const std::string& err)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{LORVANE_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn(&pid, LORVANE_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    bool running() { return waitpid(pid, &status, WNOHANG) == 0; }
    int wait()
    {
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

const char* const kEpsEnd = "showpage currentdict /pgsave get restore end\r\n";

}  // namespace

TEST(CliSafety, ConvertingIntoTheSourceFolderKeepsEverySource)
{
    TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    for (auto [from, to] : {std::pair{"png-rgb.png", "a.png"}, {"tiff-rgb.tiff", "a.tif"}, {"tga-32.tga", "a.tga"},
                            {"pcx-8.PCX", "a.pcx"}, {"bmp-24.bmp", "a.bmp"}, {"jpeg-color.jpg", "b.jpg"}})
        fs::copy_file(kData / "e2e" / from, src / to);
    fs::create_symlink(src / "a.tif", src / "link.tif");
    for (const char* format : {"tif", "tga", "pcx", "eps"}) {
        SCOPED_TRACE(format);
        const auto before = Snapshot(src);
        CliRun r = RunCli(std::string("--format ") + format + " " + Quote(src.string()) + " " + Quote(src.string()), dir);
        for (const auto& [name, bytes] : before)
            EXPECT_EQ(ReadFileBytes((src / name).string()), bytes) << name << " was changed";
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
    for (int i = 0; i < 12; ++i) WriteFileBytes((src / ("p" + std::to_string(10 + i) + ".bmp")).string(), NoiseBmp(2400, 1600, static_cast<unsigned>(i)));
    struct Case {
        const char* name;
        int signal;
        int afterMs;
        bool twice;
        int status;
    };
    const Case kCases[] = {
        {"SIGINT at once", SIGINT, 30, false, 130},   {"SIGINT early", SIGINT, 250, false, 130},
        {"SIGINT later", SIGINT, 700, false, 130},    {"SIGTERM", SIGTERM, 400, false, 143},
        {"two Ctrl-C", SIGINT, 300, true, 130},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir.path() / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        Child child({"--color", "--jobs", "2", src.string(), out.string()}, dir.file("o.txt"), dir.file("e.txt"));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
        ASSERT_TRUE(child.running()) << "the batch ended before it could be interrupted";
        kill(child.pid, c.signal);
        if (c.twice) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            kill(child.pid, c.signal);
        }
        EXPECT_EQ(child.wait(), c.status);
        const auto names = ListDir(out);
        EXPECT_LT(names.size(), 12u);
        for (const auto& name : names) {
            EXPECT_TRUE(name.ends_with(".eps") && name[0] != '.') << "left behind: " << name;
            EXPECT_TRUE(ReadFileText((out / name).string()).ends_with(kEpsEnd)) << name << " is cut short";
        }
        if (!c.twice) {
            const auto lines = Lines(ReadFileText(dir.file("o.txt")));
            ASSERT_FALSE(lines.empty());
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
    for (int i = 0; i < 10; ++i) WriteFileBytes((src / ("p" + std::to_string(i) + ".bmp")).string(), NoiseBmp(2000, 1500, static_cast<unsigned>(i)));
    const fs::path out = dir.path() / "out";
    Child child({"--jobs", "1", src.string(), out.string()}, dir.file("o.txt"), dir.file("e.txt"));
    // The second file's line is printed while later files are still to come.
    bool seen = false;
    for (int k = 0; k < 3000 && !seen; ++k) {
        seen = Lines(ReadFileText(dir.file("o.txt"))).size() >= 2;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(child.running());
    EXPECT_LT(fs::exists(out) ? ListDir(out).size() : 0u, 10u);
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(Lines(ReadFileText(dir.file("o.txt"))).back(), "10 converted, 0 failed");
}

TEST(CliSafety, NamesCannotSteerTheTerminal)
{
    TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    const std::string damaged = ReadFileText((kData / "e2e" / "damaged-text.png").string());
    WriteFileBytes((src / "line\nbreak.png").string(), damaged);
    WriteFileBytes((src / "title\x1b]0;owned\x07.png").string(), damaged);
    WriteFileBytes((src / "cr\rbad\xff.png").string(), damaged);
    CliRun r = RunCli(Quote(src.string()) + " " + Quote(dir.file("out")), dir);
    EXPECT_EQ(r.status, 1);
    const auto errors = Lines(r.err);
    ASSERT_EQ(errors.size(), 3u) << r.err;
    EXPECT_NE(r.err.find("cr\\rbad\\377.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line\\nbreak.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("title\\033]0;owned\\007.png"), std::string::npos) << r.err;
    for (char c : r.err + r.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST(CliSafety, OnlyRegularFilesAreOpened)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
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
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}
