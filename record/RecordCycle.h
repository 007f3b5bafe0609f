#pragma once
// The recording cycle as the main window runs it, without the windows: which state a
// recording is in and how much of it has been recorded, on a monotonic clock. The engine
// keeps its own clock for the file; this one is for display only.
#include <cstdint>
#include <functional>
#include <string>

enum RecordState {
    kRecordIdle = 0,          // no recording
    kRecordCountingDown = 1,  // a countdown runs before the start or a resume
    kRecordRecording = 2,     // frames are recorded
    kRecordPaused = 3,        // paused by the user
};

// What a start request (a recorder handed over, or a resume) asks the main window to do.
enum class StartAction {
    kIgnore,  // a resume while idle: nothing to resume
    kBegin,   // start the handed-over recorder, then count down to the first start
    kResume,  // count down to a resume; the recorder is not touched
};

// Not thread-safe: the UI thread owns it.
class RecordCycle {
public:
    using Clock = std::function<int64_t()>;  // milliseconds, never going backwards

    explicit RecordCycle(Clock nowMs = SteadyClockMs);

    StartAction RequestStart(bool withRecorder) const;
    // The recorder started (kBegin), or a resume was asked for (kResume).
    void BeginCountdown();
    // The countdown is over. False when no countdown was awaited (a stop came first, or a
    // second countdown after F8 during the first one).
    bool CountdownOver(bool firstStart);
    // False unless recording.
    bool Pause();
    // False when already idle.
    bool Stop();

    RecordState state() const { return state_; }
    // Milliseconds recorded so far, without the pauses.
    int64_t ElapsedMs() const;

    static int64_t SteadyClockMs();

private:
    Clock nowMs_;
    RecordState state_ = kRecordIdle;
    int64_t elapsedOrigin_ = 0;     // the tick counting as elapsed time 0, moved by each pause
    int64_t displayPauseTick_ = 0;  // the tick of the last pause
    bool started_ = false;          // the first countdown of this recording is over
};

// "hh:mm:ss".
std::string FormatElapsedTime(int64_t elapsedMs);
// "已录制时长：hh:mm:ss" for the record-control bar.
std::string FormatRecordedTime(int64_t elapsedMs);
