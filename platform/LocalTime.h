#pragma once
// The local date and time of the system's time zone.
#include <cstdint>
#include <ctime>

struct LocalDateTime {
    int year = 0;    // e.g. 2026
    int month = 0;   // 1 .. 12
    int day = 0;     // 1 .. 31
    int hour = 0;    // 0 .. 23
    int minute = 0;  // 0 .. 59
    int second = 0;  // 0 .. 60 (a leap second)
};

// Now, in local time. Any thread.
LocalDateTime CurrentLocalTime();

// The local time of a moment (thread-safe). False when it cannot be represented.
bool ToLocalTime(int64_t secondsSinceEpoch, std::tm* localTime);
