#pragma once
// Capture times of one device on the recording clock. Capture devices stamp their frames
// with the wall clock the recording clock reads; a source that counts from 0 instead (a
// test pattern, a file standing in for a device) is moved onto the clock by the time its
// first frame arrived.
#include <cstdint>
#include <cstdlib>
#include <optional>

// Recorder thread only.
class DeviceClock {
public:
    // captureUs: the frame's own time; nowUs: the recording clock as the frame arrives.
    int64_t toRecordingClock(int64_t captureUs, int64_t nowUs) {
        if (!offsetUs_) offsetUs_ = std::llabs(nowUs - captureUs) > kOtherClockUs ? nowUs - captureUs : 0;
        return captureUs + *offsetUs_;
    }

private:
    // Farther from the wall clock than any device's delay: the device counts on its own.
    static constexpr int64_t kOtherClockUs = 10'000'000;
    std::optional<int64_t> offsetUs_;
};
