#pragma once
// Where the sound output pulls its sound from (the preview during playback).
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/frame.h>
}

class AudioFrameGetter {
public:
    virtual ~AudioFrameGetter() = default;
    // Called on the sound output's thread: the next sound frame in the output's format (the
    // caller owns and frees it), or null when there is nothing to play now.
    virtual AVFrame* getAudioFrame() = 0;
};
