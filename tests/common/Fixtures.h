// The committed fixtures of tests/data: where they are, and the pixels their
// recipe's netpbm file holds.
#pragma once

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Pnm.h"
#include "common/TempDir.h"

namespace lorvane::test {

inline const std::filesystem::path kData = LORVANE_TEST_DATA;

// The pixels of a netpbm file; a fixture that is not there fails the test loudly.
inline Raster Expected(const std::filesystem::path& pnm)
{
    auto r = ReadPnm(ReadFileBytes(pnm.string()));
    if (!r) throw std::runtime_error("cannot read " + pnm.string());
    return *r;
}

// The files of dir with the extension (".tif"), sorted by name.
inline std::vector<std::filesystem::path> Files(const std::filesystem::path& dir, const std::string& ext)
{
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ext) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace lorvane::test
