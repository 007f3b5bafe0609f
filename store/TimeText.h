#pragma once
#include <cstdint>
#include <string>

// A moment as the stores write it: local time "year/month/day hour:minute:second", month
// and day without a leading zero ("2024/3/7 09:05:00"). Empty when it cannot be converted.
std::string FormatLocalTime(int64_t secondsSinceEpoch);
// The current moment in that form.
std::string CurrentLocalTimeText();
