#pragma once
// Hands the frames of one capture device, converted, to the recorder's thread.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <functional>
#include <memory>

#include "core/AsynTask.h"
#include "media/MediaParams.h"
#include "record/DeviceClock.h"

class FFmpegFilter;
class Looper;
class NoiseSuppressor;
class PictureBudget;

// Registered with one capturer for the whole recording; its callbacks run on that
// capturer's thread (onStopped on the cancelling thread for a capturer that had already
// failed).
class DSRecorderListener : public StatusChangedListener<AVFrame*> {
public:
    // Builds the filter for a picture format the device switched to (a screen whose size
    // changed); null when none can be made.
    using FilterFactory = std::function<std::unique_ptr<FFmpegFilter>(const VideoParams& input)>;

    // what: kScreenFrame, kCameraFrame or kAudioFrame. The looper is not owned and outlives
    // the capturer's thread. stopped is called once when the capturer has stopped after a
    // cancel; failed when the device fails while recording.
    DSRecorderListener(Looper* looper, int what, std::unique_ptr<FFmpegFilter> filter,
                       std::function<void()> stopped, std::function<void(const char*)> failed);
    ~DSRecorderListener() override;

    // Pictures only, before the capturer starts: the format the filter was made for, how
    // to make another, and the bound of pictures on their way (not owned).
    void setPictures(const VideoParams& input, FilterFactory rebuild, PictureBudget* budget);
    // A microphone only, before the capturer starts: its sound is cleaned of noise before
    // the filter converts it.
    void setNoiseSuppressor(std::unique_ptr<NoiseSuppressor> suppressor);

    // Moves the captured frame's stamp onto the recording clock, pushes the frame through
    // the filter and posts what comes out under `what`; frees the captured frame. After stopForwarding it only frees it.
    void onProgress(AVFrame* frame) override;
    void onFailed(const char* message) override;
    void onStopped() override;

    // Any thread. Frames a notification in progress still posts reach the recorder after
    // its finish and are freed there.
    void stopForwarding() { forwarding = false; }

private:
    bool followPictureFormat(const AVFrame* frame);
    void convertAndPost(AVFrame* frame);

    Looper* looper;
    int what;
    std::unique_ptr<FFmpegFilter> filter;  // capture thread only, after start
    std::unique_ptr<NoiseSuppressor> suppressor;  // the same; null for none
    std::function<void()> stopped;
    std::function<void(const char*)> failed;
    VideoParams pictureInput;
    FilterFactory rebuild;
    PictureBudget* budget = nullptr;  // null for sound
    DeviceClock clock;  // capture thread only
    std::atomic<bool> forwarding{true};
    std::atomic<bool> stopReported{false};
};
