/*
 * Converts epoch seconds to local calendar fields with the reentrant localtime_r; CurrentLocalTime
 * shifts tm's year from 1900 and its month from zero.
 */
#include "platform/LocalTime.h"

#include <ctime>

LocalDateTime CurrentLocalTime() {
    std::tm parts{};
    ToLocalTime(time(nullptr), &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

bool ToLocalTime(int64_t secondsSinceEpoch, std::tm* localTime) {
    time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    return localtime_r(&seconds, localTime) != nullptr;
}
