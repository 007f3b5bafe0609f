#pragma once
// The loudness a microphone meter shows: the peak of a frame's absolute sample values, as
// a share of full scale. Silence reads 0 whatever the sample format's zero looks like.
extern "C" {
#include <libavutil/frame.h>
}

// 0 to 1 over every channel and sample; 0 for formats other than 8/16/32-bit integer,
// float and double (packed or planar).
double FramePeakLevel(const AVFrame* frame);
