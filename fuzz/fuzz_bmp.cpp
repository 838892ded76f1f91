// Any bytes: the BMP reader loads them or throws EngineError, nothing else.
#include <cstdint>

#include "readers/BmpImage.h"
#include "support/Error.h"
#include "support/Limits.h"
#include "support/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lorvane::SetMaxPixels(1 << 16);
    lorvane::TMemoryStream s({data, size});
    try {
        lorvane::LoadBmp(s);
    } catch (const lorvane::EngineError&) {
    }
    return 0;
}
