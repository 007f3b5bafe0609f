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
#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"
#include "record/DeviceClock.h"
#include "record/PictureConverter.h"

class FFmpegFilter;
class Looper;
class NoiseSuppressor;
class PictureBudget;

// Registered with one capturer for the whole recording; its callbacks run on that
// capturer's thread (onStopped on the cancelling thread for a capturer that had already
// failed). Sound is converted there too; pictures are converted on a thread of their own.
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
    // to make another, and the bound of pictures on their way (not owned). Starts the
    // converter's thread.
    void setPictures(const VideoParams& input, FilterFactory rebuild, PictureBudget* budget);
    // A microphone only, before the capturer starts: its sound is cleaned of noise before
    // the filter converts it.
    void setNoiseSuppressor(std::unique_ptr<NoiseSuppressor> suppressor);

    // Moves the captured frame's stamp onto the recording clock and has it converted and
    // posted under `what`; takes the frame over. After stopForwarding it only frees it.
    void onProgress(AVFrame* frame) override;
    void onFailed(const char* message) override;
    // Reported once the pictures handed to the converter are posted or freed, so that
    // nothing reaches the recorder after it has been told.
    void onStopped() override;

    // Any thread. Frames a notification in progress still posts reach the recorder after
    // its finish and are freed there.
    void stopForwarding() { forwarding = false; }

private:
    // Converter thread.
    void convertPicture(FramePtr picture);
    bool followPictureFormat(const AVFrame* frame);
    // Capture thread for sound, converter thread for pictures: pushes the frame through
    // the filter and posts what comes out (pictures within the budget).
    void convertAndPost(AVFrame* frame);

    Looper* looper;
    int what;
    // Used by the thread that converts (see convertAndPost), after start.
    std::unique_ptr<FFmpegFilter> filter;
    VideoParams pictureInput;
    FilterFactory rebuild;
    std::unique_ptr<NoiseSuppressor> suppressor;  // capture thread only; null for none
    std::function<void()> stopped;
    std::function<void(const char*)> failed;
    PictureBudget* budget = nullptr;  // null for sound
    DeviceClock clock;  // capture thread only
    std::atomic<bool> forwarding{true};
    std::atomic<bool> stopReported{false};
    // Pictures only; last, so that its thread ends before what it uses goes away.
    std::unique_ptr<PictureConverter> converter;
};
