// lorvane-cli as scripts, pipelines and cluster schedulers use it: several
// sources, lists on standard input, slices of a batch, reruns, reports.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "cli/CliHelpers.h"
#include "common/TempDir.h"

using namespace lorvane::test;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The e2e data folder, used as the source of every picture copied here.
const fs::path kE2e = fs::path(LORVANE_TEST_DATA) / "e2e";

// The report is one JSON object per line; json::parse throws on a malformed line, which fails the
// test.
std::vector<json> Report(const std::string& text)
{
    std::vector<json> objects;
    for (const auto& line : Lines(text)) objects.push_back(json::parse(line));
    return objects;
}

// count copies of a small picture, named p000.png, p001.png, ...
void Fill(const fs::path& dir, int count)
{
    // Copies of png-palette.png with three-digit zero-padded names; name[16] still fits a
    // four-digit index.
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.png", i);
        fs::copy_file(kE2e / "png-palette.png", dir / name);
    }
}

}  // namespace

TEST(CliScript, SeveralSourcesAndOptionForms)
{
    TempDir dir;
    Fill(dir.path() / "a", 3);
    fs::copy_file(kE2e / "gif-palette.gif", dir.path() / "b.gif");
    fs::copy_file(kE2e / "bmp-8.bmp", dir.path() / "c.bmp");
    // The option forms tested are a value after '=', a short option with its value attached, and a
    // bare short flag.
    const std::string out = dir.file("out");
    // A folder, two files, one of them named twice: converted once each.
    CliRun r = RunCli("--rotate=90 -j2 -c " + Quote(dir.file("a")) + " " + Quote(dir.file("b.gif")) + " " +
                          Quote(dir.file("c.bmp")) + " " + Quote(dir.file("b.gif")) + " " + Quote(out),
                      dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // 3 + 1 + 1 = 5: b.gif is named twice on the command line but converted only once.
    EXPECT_EQ(Lines(r.out).back(), "5 converted, 0 failed");
    EXPECT_EQ(ListDir(out), (std::vector<std::string>{"b.eps", "c.eps", "p000.eps", "p001.eps", "p002.eps"}));
    // A glob as the shell expands it.
    r = RunCli("-q --patterns='*.gif' " + Quote(dir.path().string()) + "/a/p00[01].png " + Quote(dir.path().string()) +
                   " " + Quote(dir.file("out2")),
               dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListDir(dir.file("out2")), (std::vector<std::string>{"b.eps", "p000.eps", "p001.eps"}));

    struct Case {
        const char* args;
        int status;
        // The stream to search depends on the status.
        const char* text;  // in stdout for status 0, else in stderr
    };
    // Unknown options get a spelling suggestion; a shard index above its count, or a shard that is
    // not a fraction, is a usage error.
    const Case kCases[] = {
        {"--version", 0, "Lorvane (Version 2.1.1)"},
        {"--help", 0, "--skip-existing"},
        {"--colour a b", 2, "did you mean --color?"},
        {"--rotate=45 a b", 2, "rotate"},
        {"-j 0 a b", 2, "jobs"},
        {"--shard 3/2 a b", 2, "--shard"},
        {"--shard x a b", 2, "--shard"},
        {"only-one", 2, "SOURCE and EPS_FOLDER"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args);
        r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.text), std::string::npos) << r.out << r.err;
    }
}

TEST(CliScript, ListsFromStandardInputAndFiles)
{
    TempDir dir;
    const fs::path src = dir.path() / "odd names";
    fs::create_directories(src);
    // Names with a space, a newline, a tab and non-ASCII letters.
    const std::vector<std::string> names = {"with space.png", "new\nline.png", "tab\there.gif", "é ü.bmp"};
    const char* from[] = {"png-rgb.png", "png-gray.png", "gif-palette.gif", "bmp-4.bmp"};
    std::string nulList, lineList;
    for (std::size_t i = 0; i < names.size(); ++i) {
        fs::copy_file(kE2e / from[i], src / names[i]);
        nulList += (src / names[i]).string() + '\0';
        // The line list leaves out the name with a newline, which a line-separated list cannot
        // carry, so it has 3 entries against the NUL list's 4.
        if (names[i].find('\n') == std::string::npos) lineList += (src / names[i]).string() + "\n";
    }
    WriteFileBytes(dir.file("nul.txt"), nulList);
    WriteFileBytes(dir.file("lines.txt"), lineList);

    // "-" as the source reads names from stdin, which RunCli's third argument redirects from
    // nul.txt; -0 makes the list NUL-separated.
    CliRun r = RunCli("-q -0 - " + Quote(dir.file("out0")), dir, dir.file("nul.txt"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListDir(dir.file("out0")).size(), 4u);
    // The newline survives into the output name.
    EXPECT_TRUE(fs::exists(dir.path() / "out0" / "new\nline.eps"));

    r = RunCli("-q - " + Quote(dir.file("out1")), dir, dir.file("lines.txt"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListDir(dir.file("out1")).size(), 3u);

    // The same NUL list read from a file instead of stdin.
    r = RunCli("-q --null --files-from " + Quote(dir.file("nul.txt")) + " " + Quote(dir.file("out2")), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListDir(dir.file("out2")).size(), 4u);

    // A name in the list that is not there fails that file alone.
    WriteFileBytes(dir.file("missing.txt"), (src / "with space.png").string() + "\n" + dir.file("gone.png") + "\n");
    // Only the missing name fails: one error line, and the other file still converts.
    r = RunCli("--files-from " + Quote(dir.file("missing.txt")) + " " + Quote(dir.file("out3")), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(Lines(r.out).back(), "1 converted, 1 failed");
}

TEST(CliScript, ShardsConvertEveryFileExactlyOnce)
{
    TempDir dir;
    // 100 sources, split into 1 to 4 shards.
    Fill(dir.path() / "src", 100);
    for (unsigned n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::string out = dir.file("out" + std::to_string(n));
        std::multiset<std::string> sources;
        for (unsigned k = 1; k <= n; ++k) {
            const std::string report = dir.file("report" + std::to_string(k) + ".jsonl");
            CliRun r = RunCli("-q --shard " + std::to_string(k) + "/" + std::to_string(n) + " --report " + Quote(report) +
                                  " " + Quote(dir.file("src")) + " " + Quote(out),
                              dir);
            ASSERT_EQ(r.status, 0) << r.err;
            const auto objects = Report(ReadFileText(report));
            // Each shard must be within one file of 100/n; for n = 3 that allows 33 or 34 files.
            EXPECT_NEAR(static_cast<double>(objects.size()), 100.0 / n, 1.0);
            // A multiset, so a file reported by two shards would be counted twice.
            for (const auto& o : objects) sources.insert(o["source"].get<std::string>());
        }
        EXPECT_EQ(sources.size(), 100u);
        // 100 reports and 100 distinct names together mean each file was reported exactly once
        // across all shards.
        EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()).size(), 100u);
        // All shards of one n write into the same folder, which must end with one EPS per source.
        EXPECT_EQ(ListDir(out).size(), 100u);
    }
}

TEST(CliScript, SkipExistingAfterAnInterruptedRun)
{
    TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    for (int i = 0; i < 10; ++i)
        WriteFileBytes((src / ("p" + std::to_string(i) + ".bmp")).string(), NoiseBmp(2000, 1500, static_cast<unsigned>(i)));
    const fs::path out = dir.path() / "out";
    Child child({"-j1", src.string(), out.string()}, dir.file("o.txt"), dir.file("e.txt"));
    // Polls for up to 2000 x 5 ms = 10 s for two outputs; the folder may not exist until the first
    // write.
    for (int k = 0; k < 2000 && (!fs::exists(out) || ListDir(out).size() < 2); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child.pid, SIGINT);
    ASSERT_EQ(child.wait(), 130);
    const auto first = ListDir(out);
    // Between 2 and 9 files had finished when the signal arrived.
    ASSERT_GE(first.size(), 2u);
    ASSERT_LT(first.size(), 10u);

    // "--report -" sends the report to stdout.
    CliRun r = RunCli("--skip-existing --report - " + Quote(src.string()) + " " + Quote(out.string()), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    unsigned converted = 0, skipped = 0;
    for (const auto& o : Report(r.out)) {
        const std::string status = o["status"];
        const std::string name = fs::path(o["output"].get<std::string>()).filename().string();
        // A file counts as "had" if the interrupted run left its EPS, and exactly those must be
        // skipped.
        const bool had = std::find(first.begin(), first.end(), name) != first.end();
        EXPECT_EQ(status, had ? "skipped" : "converted") << name;
        (status == "skipped" ? skipped : converted)++;
    }
    EXPECT_EQ(skipped, first.size());
    // Every source is either skipped or converted, and the folder ends complete.
    EXPECT_EQ(converted + skipped, 10u);
    EXPECT_EQ(ListDir(out).size(), 10u);
}

TEST(CliScript, ReportAgreesWithTheFilesWritten)
{
    TempDir dir;
    fs::create_directories(dir.path() / "src");
    fs::copy_file(kE2e / "png-rgb.png", dir.path() / "src" / "good.png");
    // Double quotes in the name check that the path is escaped inside JSON.
    fs::copy_file(kE2e / "damaged-text.png", dir.path() / "src" / "bad \"quoted\".png");
    const std::string out = dir.file("out");
    CliRun r = RunCli("--report " + Quote(dir.file("r.jsonl")) + " " + Quote(dir.file("src")) + " " + Quote(out), dir);
    EXPECT_EQ(r.status, 1);
    const auto objects = Report(ReadFileText(dir.file("r.jsonl")));
    ASSERT_EQ(objects.size(), 2u);
    // The failing file comes first in the report, which matches name order.
    const json& bad = objects[0];
    EXPECT_EQ(bad["status"], "failed");
    EXPECT_EQ(bad["source"], dir.file("src/bad \"quoted\".png"));
    // The reason is the decoder's English message.
    EXPECT_EQ(bad["reason"], "PNG error: Not a PNG file");
    const json& good = objects[1];
    EXPECT_EQ(good["status"], "converted");
    // A converted file's reason is JSON null rather than an empty string.
    EXPECT_TRUE(good["reason"].is_null());
    EXPECT_EQ(good["output"], (fs::path(out) / "good.eps").string());
    // bytes_out must equal the EPS size on disk, and bytes_in the source's size.
    EXPECT_EQ(good["bytes_out"].get<std::uint64_t>(), fs::file_size(fs::path(out) / "good.eps"));
    EXPECT_EQ(good["bytes_in"].get<std::uint64_t>(), fs::file_size(kE2e / "png-rgb.png"));
    EXPECT_GT(good["pixels"].get<std::uint64_t>(), 0u);
    // milliseconds is read as a double and must not be negative.
    EXPECT_GE(good["milliseconds"].get<double>(), 0.0);
}
