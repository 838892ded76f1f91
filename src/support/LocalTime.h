// Local time of a time stamp, on either platform's thread-safe call.
#pragma once

#include <ctime>

namespace lorvane {

inline std::tm LocalTime(std::time_t t)
{
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

}  // namespace lorvane
