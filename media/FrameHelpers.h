#pragma once
// Frames and codec opening shared by the readers, the lane readers and the encoders.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include <string>

// A black picture: luma 0 and chroma 128 for YUV formats (the framework's own black for
// any other format), buffer alignment 1, no key-frame flag or picture type. The caller
// frees it; null when the size or format is unusable.
AVFrame* CreateBlackFrame(int width, int height, AVPixelFormat pixelFormat);

// Silence of sampleRate × durationMs / 1000 samples with the default layout of the
// channel count. The caller frees it; null when that is no sample at all.
AVFrame* CreateSilentFrame(int channels, int sampleRate, AVSampleFormat sampleFormat,
                           int64_t durationMs);
// The same with the length in samples (sample-exact filling).
AVFrame* CreateSilentSamples(int channels, int sampleRate, AVSampleFormat sampleFormat, int64_t samples);

// avcodec_open2 under one process-wide lock: the framework's codec open is not safe to run
// from two threads at once. Returns the framework's result.
int OpenCodec(AVCodecContext* context, const AVCodec* codec, AVDictionary** options);

// The framework's text for an error code.
std::string AvErrorText(int errorCode);
