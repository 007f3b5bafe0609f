#pragma once
// The clock recordings are timed on, and the wall clock devices may stamp their frames with.
#include <cstdint>

// Microseconds on the recording clock: monotonic, so that a step of the system clock (NTP,
// a resume from suspend, a time-zone fix) never stretches, freezes or cuts a recording.
// Pause and stop times, capture times after conversion (record/DeviceClock) and the
// Wayland screen source's stamps are all on it. Any thread.
int64_t RecordingClockUs();
// The same clock in milliseconds.
int64_t RecordingClockMs();
// The system's wall clock in microseconds since 1970, which some capture inputs stamp
// their frames with (x11grab, PulseAudio). Any thread.
int64_t WallClockUs();

// Both clocks, read one right after the other.
struct ClockReading {
    int64_t recordingUs = 0;
    int64_t wallUs = 0;
};
ClockReading ReadClocks();
