// Limits that keep a lying header from costing gigabytes.
#pragma once

#include <cstdint>

namespace lorvane {

// Pixels one image may have; as the default policies of Pillow and ImageMagick.
constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 27;
// Longest side any reader accepts.
constexpr std::uint32_t kMaxSide = 65535;
// Below this decoded size a lying compressed stream costs little: it is
// decoded and fails when its data runs out.
constexpr std::uint64_t kPlausibilityFloor = std::uint64_t{16} << 20;

// Process-wide: set once at start-up, before any batch runs, so every
// worker of every batch applies the same limit.
std::uint64_t MaxPixels();
void SetMaxPixels(std::uint64_t pixels);

// Throws EngineError(ImageSideLimit or ImagePixelLimit) when width x height
// is over a limit.
void CheckImageSize(std::uint64_t width, std::uint64_t height);

// Throws EngineError(DataTooShort) when an image that decodes to `decoded`
// bytes cannot come from `available` bytes at `maxRatio` bytes out per byte in.
// Above kPlausibilityFloor only, unless maxRatio is 1 (uncompressed data).
void CheckPlausible(std::uint64_t decoded, std::uint64_t available, double maxRatio);

}  // namespace lorvane
