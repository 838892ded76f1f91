/*
 * Positional reads for the TIFF reader, from a seekable stream or from bytes held in memory. Both
 * reject a range that runs past the end. The memory source's ReadAt copies out of its own View, so
 * an empty view becomes a Truncated error.
 */
#include "tiff/TiffSource.h"

#include <cstring>

#include "support/Error.h"
#include "support/Stream.h"

namespace lorvane {

void TStreamSource::ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n)
{
    if (offset > stream_.Size() || n > stream_.Size() - offset) throw EngineError(ErrorCause::Truncated);
    stream_.Seek(offset);
    stream_.ReadExact(dst, n);
}

std::uint64_t TStreamSource::Size() const { return stream_.Size(); }

void TMemorySource::ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n)
{
    auto v = View(offset, n);
    // A zero-length request matches an empty view, so it passes here even at an offset past the
    // end.
    if (v.size() != n) throw EngineError(ErrorCause::Truncated);
    if (n) std::memcpy(dst, v.data(), n);
}

std::span<const std::uint8_t> TMemorySource::View(std::uint64_t offset, std::size_t n)
{
    // Testing offset first keeps size minus offset from wrapping below zero.
    if (offset > bytes_.size() || n > bytes_.size() - offset) return {};
    return bytes_.subspan(static_cast<std::size_t>(offset), n);
}

}  // namespace lorvane
