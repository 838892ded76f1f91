// Running lorvane-cli from tests: to the end, or in the background.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/BmpBuilder.h"
#include "common/TempDir.h"

extern char** environ;

namespace lorvane::test {

struct CliRun {
    int status;
    std::string out, err;
};

// Single quotes for the shell.
inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// args as a shell would take them; English messages whatever the machine's
// locale, unless --lang says otherwise.
inline CliRun RunCli(const std::string& args, const TempDir& dir, const std::string& input = "/dev/null")
{
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    const std::string cmd = "LANGUAGE= LC_ALL=C timeout 120 " + std::string(LORVANE_CLI) + " " + args + " <" +
                            Quote(input) + " >" + Quote(out) + " 2>" + Quote(err);
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFileText(out), ReadFileText(err)};
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A 24-bit BMP of noise: large enough that converting it takes a moment.
inline std::string NoiseBmp(int width, int height, unsigned seed)
{
    Bytes pixels(BmpStride(width, 24) * static_cast<std::size_t>(height));
    std::mt19937 random(seed);
    for (auto& v : pixels) v = static_cast<std::uint8_t>(random() >> 24);
    const Bytes file = BmpFile({.width = width, .height = height}, pixels);
    return std::string(file.begin(), file.end());
}

// A lorvane-cli running in the background with its output in files.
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

}  // namespace lorvane::test
