#pragma once
// Hands the frames of one capture device, converted, to the recorder's thread.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/frame.h>
}

#include <string>

#include "core/AsynTask.h"

class FFmpegFilter;
class Looper;

// Registered with one capturer; its callbacks run on that capturer's thread.
class DSRecorderListener : public StatusChangedListener<AVFrame*> {
public:
    // what: kScreenFrame, kCameraFrame or kAudioFrame. Neither the looper nor the filter is
    // owned; both outlive the listener's registration.
    DSRecorderListener(Looper* looper, int what, FFmpegFilter* filter);

    // Pushes the captured frame through the filter and posts what comes out under `what`;
    // frees the captured frame.
    void onProgress(AVFrame* frame) override;
    // A device that fails while recording just stops delivering; the others go on.
    void onFailed(const char* message) override;

private:
    Looper* looper;
    int what;
    FFmpegFilter* filter;
};
