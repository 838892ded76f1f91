// Any bytes: the PNG wrapper loads them or throws EngineError, nothing else.
#include <cstdint>

#include "readers/Codecs.h"
#include "support/Error.h"
#include "support/Limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lorvane::SetMaxPixels(1 << 16);
    try {
        lorvane::LoadPng({data, size});
    } catch (const lorvane::EngineError&) {
    }
    return 0;
}
