#pragma once
// The clock capture timestamps are taken on.
#include <cstdint>

// Milliseconds on the clock the screen and sound inputs stamp their frames with (the wall
// clock of the media framework's av_gettime). The recorder's time origin and pause times
// are read from it, so that they compare with the capture times of screen frames. Not
// monotonic: a clock step during a recording shifts it; elapsed times shown to the user
// may use a monotonic clock instead. Any thread.
int64_t RecordingClockMs();
// The same clock in microseconds.
int64_t RecordingClockUs();
