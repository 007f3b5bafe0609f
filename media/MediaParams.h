#pragma once
// Descriptions of a picture format and a sound format, as the filters and the writer take them.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

struct VideoParams {
    int width = 0;   // pixels
    int height = 0;  // pixels
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
};

struct AudioParams {
    int channels = 0;
    int sampleRate = 0;  // Hz
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_FLTP;
};
