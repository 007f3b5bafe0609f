#include "record/DSRecorderListener.h"

#include "core/Log.h"
#include "core/Looper.h"
#include "media/FFmpegFilter.h"
#include "record/RecorderMessage.h"

namespace {

const char* DeviceRole(int what) {
    switch (what) {
    case kScreenFrame: return "screen";
    case kCameraFrame: return "camera";
    default: return "audio";
    }
}

}  // namespace

DSRecorderListener::DSRecorderListener(Looper* looper, int what, FFmpegFilter* filter,
                                       std::function<void()> stopped)
    : looper(looper), what(what), filter(filter), stopped(std::move(stopped)) {}

// Capturer thread.
void DSRecorderListener::onProgress(AVFrame* frame) {
    if (forwarding && filter->pushFrame(frame)) {
        // Scaling and cropping give one picture per picture; a resampler may hold sound back
        // and later give more than one frame: everything ready is taken, so nothing piles up
        // in the filter over a long recording.
        for (;;) {
            AVFrame* converted = av_frame_alloc();
            if (!converted || !filter->pullFrame(converted)) {
                av_frame_free(&converted);
                break;
            }
            looper->sendMessage(what, converted);
        }
    }
    av_frame_free(&frame);
}

// Capturer thread.
void DSRecorderListener::onFailed(const char* message) {
    LogWarning("record", "%s device stopped: %s", DeviceRole(what), message);
}

void DSRecorderListener::onStopped() {
    if (stopped && !stopReported.exchange(true)) stopped();
}
