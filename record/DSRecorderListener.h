#pragma once
// Hands the frames of one capture device, converted, to the recorder's thread.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <functional>

#include "core/AsynTask.h"

class FFmpegFilter;
class Looper;

// Registered with one capturer for the whole recording; its callbacks run on that
// capturer's thread (onStopped on the cancelling thread for a capturer that had already
// failed).
class DSRecorderListener : public StatusChangedListener<AVFrame*> {
public:
    // what: kScreenFrame, kCameraFrame or kAudioFrame. Neither the looper nor the filter is
    // owned; both outlive the capturer's thread. stopped is called once when the capturer
    // has stopped after a cancel.
    DSRecorderListener(Looper* looper, int what, FFmpegFilter* filter,
                       std::function<void()> stopped);

    // Pushes the captured frame through the filter and posts what comes out under `what`;
    // frees the captured frame. After stopForwarding it only frees it.
    void onProgress(AVFrame* frame) override;
    // A device that fails while recording just stops delivering; the others go on.
    void onFailed(const char* message) override;
    void onStopped() override;

    // Any thread. Frames a notification in progress still posts reach the recorder after
    // its finish and are freed there.
    void stopForwarding() { forwarding = false; }

private:
    Looper* looper;
    int what;
    FFmpegFilter* filter;
    std::function<void()> stopped;
    std::atomic<bool> forwarding{true};
    std::atomic<bool> stopReported{false};
};
