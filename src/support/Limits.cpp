/*
 * Holds the process-wide pixel limit and the checks readers apply before allocating. The limit is
 * an atomic, so it can be changed and read from any thread. CheckImageSize tests each side before
 * the total pixel count. CheckPlausible rejects a decoded size that the available input could not
 * yield.
 */
#include "support/Limits.h"

#include <atomic>
#include <string>

#include "support/Error.h"

namespace lorvane {

namespace {
// Relaxed ordering: the limit is a lone value and orders no other data.
std::atomic<std::uint64_t> gMaxPixels{kDefaultMaxPixels};
}

std::uint64_t MaxPixels() { return gMaxPixels.load(std::memory_order_relaxed); }

void SetMaxPixels(std::uint64_t pixels) { gMaxPixels.store(pixels, std::memory_order_relaxed); }

void CheckImageSize(std::uint64_t width, std::uint64_t height)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // The side limit is tested first, so an image too wide reports ImageSideLimit even when its
    // pixel count is also too large.
    if (width > kMaxSide || height > kMaxSide)
        throw EngineError(ErrorCause::ImageSideLimit, size, std::to_string(kMaxSide));
    if (width * height > MaxPixels())
        throw EngineError(ErrorCause::ImagePixelLimit, size, std::to_string(MaxPixels()));
}

void CheckPlausible(std::uint64_t decoded, std::uint64_t available, double maxRatio)
{
    // A ratio of 1 or less is an exact bound: decoded may not exceed available.
    if (maxRatio <= 1.0) {
        if (decoded > available) throw EngineError(ErrorCause::DataTooShort);
        return;
    }
    // Sizes at or below the floor always pass. Otherwise, with 1000 bytes available and a ratio of
    // 4, up to 4000 decoded passes.
    if (decoded > kPlausibilityFloor && static_cast<double>(decoded) > static_cast<double>(available) * maxRatio)
        throw EngineError(ErrorCause::DataTooShort);
}

}  // namespace lorvane
