// Any bytes: the Targa reader loads them or throws EngineError, nothing else.
#include <cstdint>

#include "readers/TargaImage.h"
#include "support/Error.h"
#include "support/Limits.h"
#include "support/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lorvane::SetMaxPixels(1 << 16);  // keep single inputs fast; the limit itself is tested
    lorvane::TMemoryStream s({data, size});
    lorvane::TTarga t;
    try {
        t.LoadFromStream(s);
    } catch (const lorvane::EngineError&) {
    }
    return 0;
}
