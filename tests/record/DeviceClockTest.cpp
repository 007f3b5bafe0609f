// Capture stamps of every kind of device land on the recording clock at the instant they
// were captured, also when the wall clock steps while frames are on their way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "record/DeviceClock.h"

namespace {

constexpr int64_t kSecond = 1'000'000;
constexpr int64_t kRecordingStart = 1000 * kSecond;      // the monotonic clock at the first frame
constexpr int64_t kWallStart = 1'760'000'000 * kSecond;  // the wall clock then
constexpr int64_t kFrameUs = 20'000;
constexpr int64_t kDelayUs = 30'000;  // from capture to arrival

enum class Stamps { kWall, kMonotonic, kOwnCount };

struct Case {
    std::string name;
    Stamps stamps;
    int64_t stepUs;  // the wall clock's step, 0 for none
    // The step falls while this frame is on its way: stamped before it, arriving after.
    int stepFrame;
};

// Wall clock at monotonic instant t.
int64_t Wall(const Case& c, int64_t t) {
    const int64_t stepAt = kRecordingStart + c.stepFrame * kFrameUs + kDelayUs / 2;
    return t - kRecordingStart + kWallStart + (c.stepUs != 0 && t >= stepAt ? c.stepUs : 0);
}

int64_t Stamp(const Case& c, int64_t capture) {
    switch (c.stamps) {
    case Stamps::kWall: return Wall(c, capture);
    case Stamps::kMonotonic: return capture;
    default: return capture - kRecordingStart + 5 * kSecond;
    }
}

}  // namespace

TEST(DeviceClockTest, EveryFrameLandsAtItsCaptureInstant) {
    const Case cases[] = {
        {"wall clock, steady", Stamps::kWall, 0, 0},
        {"wall clock stepped forward a minute", Stamps::kWall, 60 * kSecond, 100},
        {"wall clock stepped forward an hour", Stamps::kWall, 3600 * kSecond, 100},
        {"wall clock stepped back 5 s", Stamps::kWall, -5 * kSecond, 100},
        {"wall clock stepped at the second frame", Stamps::kWall, 60 * kSecond, 1},
        {"monotonic stamps (V4L2)", Stamps::kMonotonic, 60 * kSecond, 100},
        {"own count (a test pattern)", Stamps::kOwnCount, 60 * kSecond, 100},
    };
    for (const Case& c : cases) {
        DeviceClock clock;
        for (int i = 0; i < 1000; ++i) {
            const int64_t capture = kRecordingStart + i * kFrameUs;
            const int64_t arrival = capture + kDelayUs;
            const int64_t converted = clock.toRecordingClock(Stamp(c, capture), {arrival, Wall(c, arrival)});
            // A count of its own cannot know its delay: it starts at its first arrival.
            const int64_t expected = c.stamps == Stamps::kOwnCount ? capture + kDelayUs : capture;
            ASSERT_NEAR(static_cast<double>(converted), static_cast<double>(expected), 1000.0)
                << c.name << ", frame " << i;
        }
    }
}
