/*
 * Turns seconds since 1970 into the stores' local time text through the platform's local time
 * conversion, giving empty text when that fails.
 */
#include "store/TimeText.h"

#include <cstdio>
#include <ctime>

#include "platform/LocalTime.h"

std::string FormatLocalTime(int64_t secondsSinceEpoch) {
    std::tm local{};
    if (!ToLocalTime(secondsSinceEpoch, &local)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string CurrentLocalTimeText() { return FormatLocalTime(std::time(nullptr)); }
