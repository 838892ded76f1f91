// Any bytes: the TIFF loader loads them or throws EngineError, nothing else.
#include <cstdint>

#include "support/Error.h"
#include "support/Limits.h"
#include "support/Stream.h"
#include "tiff/TiffImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lorvane::SetMaxPixels(1 << 16);
    lorvane::TMemoryStream s({data, size});
    lorvane::TTiffImage t;
    try {
        t.LoadTiffFromStream(s);
    } catch (const lorvane::EngineError&) {
    }
    return 0;
}
