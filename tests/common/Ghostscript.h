// Renders an EPS file with Ghostscript at 72 dpi, one device pixel per point.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "common/Pnm.h"
#include "common/TempDir.h"

namespace lorvane::test {

// Always on the RGB device: Ghostscript's gray device rounds some gray
// samples one step down, its RGB device renders gray exactly.
inline std::optional<Raster> RenderEps(const std::string& eps)
{
    const std::string out = eps + ".ppm";
    const std::string cmd = std::string(LORVANE_GS) +
                            " -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=ppmraw -sOutputFile='" + out + "' '" + eps +
                            "' 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    return ReadPnm(ReadFileBytes(out));
}

}  // namespace lorvane::test
