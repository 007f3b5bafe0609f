/*
 * Keeps a recording's display state and its elapsed time as an origin tick that each pause pushes
 * later: ElapsedMs is now minus the origin while recording, and the frozen pause tick minus the
 * origin while paused or counting down. The clock is injected, so it can be driven by hand.
 */
#include "record/RecordCycle.h"

#include <chrono>
#include <cstdio>

RecordCycle::RecordCycle(Clock nowMs) : nowMs_(std::move(nowMs)) {}

int64_t RecordCycle::SteadyClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

StartAction RecordCycle::RequestStart(bool withRecorder) const {
    // Any non-idle state resumes; idle begins only if a recorder was handed over.
    if (state_ == kRecordIdle) return withRecorder ? StartAction::kBegin : StartAction::kIgnore;
    return StartAction::kResume;
}

void RecordCycle::BeginCountdown() { state_ = kRecordCountingDown; }

bool RecordCycle::CountdownOver(bool firstStart) {
    if (state_ != kRecordCountingDown) return false;
    const int64_t now = nowMs_();
    // On resume the origin moves forward by the pause: origin 2,000, paused at 10,000, resumed at
    // 15,000 gives origin 7,000, and elapsed reads 8,000 as before.
    if (firstStart || !started_) elapsedOrigin_ = now;
    else elapsedOrigin_ += now - displayPauseTick_;
    started_ = true;
    state_ = kRecordRecording;
    return true;
}

bool RecordCycle::Pause() {
    if (state_ != kRecordRecording) return false;
    displayPauseTick_ = nowMs_();
    state_ = kRecordPaused;
    return true;
}

// Clearing the ticks and started_ makes the next recording's first countdown set a new origin.
bool RecordCycle::Stop() {
    if (state_ == kRecordIdle) return false;
    state_ = kRecordIdle;
    elapsedOrigin_ = 0;
    displayPauseTick_ = 0;
    started_ = false;
    return true;
}

int64_t RecordCycle::ElapsedMs() const {
    switch (state_) {
    case kRecordRecording: return nowMs_() - elapsedOrigin_;
    // Counting down to a resume shows the time at the pause; before the first start, 0.
    case kRecordPaused:
    case kRecordCountingDown: return started_ ? displayPauseTick_ - elapsedOrigin_ : 0;
    case kRecordIdle: break;
    }
    return 0;
}

std::string FormatElapsedTime(int64_t elapsedMs) {
    // Negative time shows as 00:00:00; hours do not wrap at 24, so 90,061,000 ms shows 25:01:01.
    if (elapsedMs < 0) elapsedMs = 0;
    const int64_t hours = elapsedMs / 3600000;
    const int64_t minutes = (elapsedMs % 3600000) / 60000;
    const int64_t seconds = (elapsedMs % 60000) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
    return text;
}

std::string FormatRecordedTime(int64_t elapsedMs) { return "已录制时长：" + FormatElapsedTime(elapsedMs); }
