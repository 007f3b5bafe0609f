#pragma once
// The clips the preview is measured on. Making them takes minutes, so they are kept in a
// folder of their own between runs and only made when missing.
#include <string>

// Where the clips are kept: $QUILLCAST_BENCH_MEDIA, else /tmp/quillcast-bench-media.
std::string BenchMediaFolder();

// A screen-like picture (still colour bars with a 480x270 moving test picture as a window
// playing a video) and a sine tone, 1280x720 at the screen's 30000/1001 pictures per
// second, written as the recorder writes: the live-recording level of Mp4Writer into a
// fragmented file finished into a regular one. Empty when it cannot be made.
std::string OwnRecording(int seconds);

// The same picture written by the ffmpeg command with its default H.264 settings and a
// key picture every 300 pictures (10 s). Empty when it cannot be made.
std::string ForeignRecording(int seconds);
