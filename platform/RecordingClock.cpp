/*
 * Reads the monotonic and real-time clocks through clock_gettime and converts each to
 * microseconds; milliseconds come from truncating division.
 */
#include "platform/RecordingClock.h"

#include <ctime>

namespace {

int64_t ReadUs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    // tv_sec is widened before the multiply so the product cannot overflow a 32-bit time_t;
    // sub-microsecond nanoseconds are truncated.
    return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

int64_t RecordingClockUs() { return ReadUs(CLOCK_MONOTONIC); }
int64_t RecordingClockMs() { return RecordingClockUs() / 1000; }
int64_t WallClockUs() { return ReadUs(CLOCK_REALTIME); }
ClockReading ReadClocks() { return {RecordingClockUs(), WallClockUs()}; }
