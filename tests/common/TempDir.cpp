/*
 * Gives each test a fresh, uniquely named folder under the system temp directory, removed with
 * everything in it when the TempDir is destroyed. Also provides whole-file read and write helpers
 * and a sorted directory listing.
 */
#include "common/TempDir.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace lorvane::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::random_device rd;
    // create_directory returns false when the name exists, so a clash draws another random number;
    // after 100 clashes the constructor throws.
    for (int i = 0; i < 100; ++i) {
        fs::path p = fs::temp_directory_path() / ("lorvane-test-" + std::to_string(rd()));
        if (fs::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<std::string> ListDir(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace lorvane::test
