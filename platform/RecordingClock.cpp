#include "platform/RecordingClock.h"

extern "C" {
#include <libavutil/time.h>
}

int64_t RecordingClockMs() { return av_gettime() / 1000; }
int64_t RecordingClockUs() { return av_gettime(); }
