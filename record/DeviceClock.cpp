#include "record/DeviceClock.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Farther from a clock than any device's delay: the device does not count on that clock.
constexpr int64_t kNearUs = 10'000'000;
// A change of the wall clock against the recording clock larger than this is a step (NTP
// slews smaller differences instead of stepping).
constexpr int64_t kStepUs = 100'000;
// How long after a step stamps from before it are expected.
constexpr int64_t kStepMemoryUs = 10'000'000;
// A stamp implying a delay this far from the device's usual one was not taken on the
// clock the frame arrived on.
constexpr int64_t kImplausibleUs = 500'000;

}  // namespace

int64_t DeviceClock::toRecordingClock(int64_t captureUs, const ClockReading& now) {
    if (kind_ == Kind::kUnknown) {
        if (std::llabs(captureUs - now.wallUs) <= kNearUs) {
            kind_ = Kind::kWall;
            offsetUs_ = now.recordingUs - now.wallUs;
        } else if (std::llabs(captureUs - now.recordingUs) <= kNearUs) {
            kind_ = Kind::kRecording;
        } else {
            kind_ = Kind::kOwnCount;
            offsetUs_ = now.recordingUs - captureUs;
        }
    }
    switch (kind_) {
    case Kind::kWall: return fromWallClock(captureUs, now);
    case Kind::kOwnCount: return captureUs + offsetUs_;
    default: return captureUs;
    }
}

int64_t DeviceClock::fromWallClock(int64_t captureUs, const ClockReading& now) {
    const int64_t offset = now.recordingUs - now.wallUs;
    if (std::llabs(offset - offsetUs_) > kStepUs) {
        steps_.push_back({now.recordingUs, offsetUs_});
        offsetUs_ = offset;
    }
    std::erase_if(steps_, [&](const Step& step) { return now.recordingUs - step.atUs > kStepMemoryUs; });
    int64_t converted = captureUs + offsetUs_;
    if (!steps_.empty() && usualDelayUs_ >= 0) {
        // Shortly after a step: the offset that puts the stamp nearest the device's usual
        // delay, or, when none is plausible, the arrival time less that delay.
        int64_t best = now.recordingUs - usualDelayUs_;
        int64_t bestMiss = kImplausibleUs;
        auto consider = [&](int64_t candidateOffset) {
            const int64_t miss = std::llabs(now.recordingUs - (captureUs + candidateOffset) - usualDelayUs_);
            if (miss >= bestMiss) return;
            bestMiss = miss;
            best = captureUs + candidateOffset;
        };
        consider(offsetUs_);
        for (const Step& step : steps_) consider(step.earlierOffsetUs);
        converted = best;
    }
    // A frame cannot have been captured after it arrived.
    converted = std::min(converted, now.recordingUs);
    followDelay(now.recordingUs - converted);
    return converted;
}

void DeviceClock::followDelay(int64_t delayUs) {
    if (usualDelayUs_ < 0) {
        usualDelayUs_ = std::clamp<int64_t>(delayUs, 0, kImplausibleUs);
        return;
    }
    if (std::llabs(delayUs - usualDelayUs_) < kImplausibleUs) usualDelayUs_ += (delayUs - usualDelayUs_) / 16;
}

void MoveOntoRecordingClock(DeviceClock& clock, AVFrame* frame) {
    if (frame->pts == AV_NOPTS_VALUE) return;
    frame->pts = clock.toRecordingClock(frame->pts * 1000, ReadClocks()) / 1000;
}
