// The system's own words for why a call failed, as error arguments carry them.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace lorvane {

inline std::string SystemReason(int err) { return std::generic_category().message(err); }
// For the failure just reported through errno.
inline std::string SystemReason() { return SystemReason(errno); }

}  // namespace lorvane
