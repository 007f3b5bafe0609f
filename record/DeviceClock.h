#pragma once
// Capture times of one device on the recording clock. Devices stamp their frames with a
// clock of their own: the wall clock (x11grab, PulseAudio), the monotonic clock (V4L2, the
// Wayland screen source) or a count from 0 (a test pattern, a file standing in for a
// device). Which one is found at the first frame; each stamp is then converted as its frame
// arrives, when both clocks are read, so that a step of the wall clock never moves a
// recording.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/RecordingClock.h"

// One thread: the one the device's frames arrive on.
class DeviceClock {
public:
    // captureUs: the frame's own stamp; now: both clocks read as the frame arrived.
    int64_t toRecordingClock(int64_t captureUs, const ClockReading& now);

private:
    enum class Kind { kUnknown, kWall, kRecording, kOwnCount };
    // A step of the wall clock, remembered for a while: stamps taken before it may still
    // be arriving (and a device that smooths its stamps takes a moment to follow).
    struct Step {
        int64_t atUs;             // recording clock when it was seen
        int64_t earlierOffsetUs;  // recording minus wall clock before it
    };
    int64_t fromWallClock(int64_t captureUs, const ClockReading& now);
    void followDelay(int64_t delayUs);

    Kind kind_ = Kind::kUnknown;
    int64_t offsetUs_ = 0;  // recording minus device clock (own count), or minus wall clock
    std::vector<Step> steps_;
    int64_t usualDelayUs_ = -1;  // smoothed arrival minus capture; -1 until known
};

// Moves a frame's stamp (ms, as readers give it) onto the recording clock as it arrives;
// a frame without a stamp is left alone.
void MoveOntoRecordingClock(DeviceClock& clock, AVFrame* frame);
