// How the TIFF reader and writer fail: one cause each ("Reading TIFF file
// failed - %s", "Saving TIFF image failed - %s") with the reason inside.
#pragma once

#include <string>
#include <utility>

#include "support/Error.h"

namespace lorvane {

[[noreturn]] inline void TiffFail(ErrorCause reason, std::string arg1 = {}, std::string arg2 = {})
{
    throw EngineError(ErrorCause::TiffFailed, reason, std::move(arg1), std::move(arg2));
}

// A reason thrown below the loader or the writer (a read past the end, a
// size over the limits) as their failure; one that is that failure already
// passes unchanged.
inline EngineError AsTiffFailure(const EngineError& e, ErrorCause failure = ErrorCause::TiffFailed)
{
    if (e.cause() == failure) return e;
    return EngineError(failure, e.cause(), e.arg1(), e.arg2());
}

}  // namespace lorvane
