#pragma once
// What the preview engine shows its results on (the editor's player view and time label).
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/frame.h>
}

class PreviewDisplay {
public:
    virtual ~PreviewDisplay() = default;
    // Preview updater threads: a picture to show now. Borrowed for the call.
    virtual void showFrame(AVFrame* frame) = 0;
    // Sound output thread: the sound handed to the device has reached positionMs of the
    // timeline being played.
    virtual void onPlayPosition(int positionMs) = 0;
    // Sound output thread: playback reached the end of the timeline and paused itself.
    virtual void onPlayEnded() = 0;
};
