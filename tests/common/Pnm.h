// Binary PGM and PPM pictures as netpbm, Ghostscript and our tests write them.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/TempDir.h"

namespace lorvane::test {

struct Raster {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> pixels;
    const std::uint8_t* at(int x, int y) const
    {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
};

// Binary PGM or PPM, comments allowed in the header.
inline std::optional<Raster> ReadPnm(const std::vector<std::uint8_t>& d)
{
    std::size_t i = 0;
    auto token = [&]() -> std::string {
        for (;;) {
            while (i < d.size() && std::isspace(d[i])) ++i;
            if (i < d.size() && d[i] == '#') {
                while (i < d.size() && d[i] != '\n') ++i;
                continue;
            }
            break;
        }
        std::string t;
        while (i < d.size() && !std::isspace(d[i])) t += static_cast<char>(d[i++]);
        return t;
    };
    Raster r;
    std::string magic = token();
    if (magic != "P5" && magic != "P6") return std::nullopt;
    r.channels = magic == "P5" ? 1 : 3;
    r.width = std::atoi(token().c_str());
    r.height = std::atoi(token().c_str());
    if (token() != "255") return std::nullopt;
    ++i;
    std::size_t n = static_cast<std::size_t>(r.width) * r.height * r.channels;
    if (d.size() - i < n) return std::nullopt;
    r.pixels.assign(d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(i + n));
    return r;
}

// The picture as a netpbm decoder (tgatoppm, pcxtoppm, tifftopnm) reads it,
// as 8-bit RGB; an empty raster when it reads none.
inline Raster DecodedBy(const std::string& tool, const std::string& file, const TempDir& dir)
{
    const std::string out = dir.file("decoded.ppm");
    const std::string cmd = tool + " '" + file + "' 2>/dev/null | ppmtoppm | pamdepth 255 > '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto r = ReadPnm(ReadFileBytes(out));
    if (!r) ADD_FAILURE() << "no picture from " << cmd;
    return r ? *r : Raster{};
}

}  // namespace lorvane::test
