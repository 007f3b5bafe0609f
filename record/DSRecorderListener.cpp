#include "record/DSRecorderListener.h"

#include "core/Log.h"
#include "core/Looper.h"
#include "media/FFmpegFilter.h"
#include "record/NoiseSuppressor.h"
#include "record/PictureBudget.h"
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

DSRecorderListener::DSRecorderListener(Looper* looper, int what, std::unique_ptr<FFmpegFilter> filter,
                                       std::function<void()> stopped,
                                       std::function<void(const char*)> failed)
    : looper(looper), what(what), filter(std::move(filter)), stopped(std::move(stopped)),
      failed(std::move(failed)) {}

DSRecorderListener::~DSRecorderListener() = default;

void DSRecorderListener::setPictures(const VideoParams& input, FilterFactory rebuildFilter,
                                     PictureBudget* pictureBudget) {
    pictureInput = input;
    rebuild = std::move(rebuildFilter);
    budget = pictureBudget;
    converter = std::make_unique<PictureConverter>(
        what == kScreenFrame ? "cnv/screen" : "cnv/camera",
        [this](FramePtr picture) { convertPicture(std::move(picture)); });
}

void DSRecorderListener::setNoiseSuppressor(std::unique_ptr<NoiseSuppressor> noiseSuppressor) {
    suppressor = std::move(noiseSuppressor);
}

// Converter thread. A device whose pictures change size (a screen given another resolution)
// gets a new filter, so the recording keeps its own size.
bool DSRecorderListener::followPictureFormat(const AVFrame* frame) {
    const VideoParams format{frame->width, frame->height, static_cast<AVPixelFormat>(frame->format)};
    if (format.width == pictureInput.width && format.height == pictureInput.height &&
        format.pixelFormat == pictureInput.pixelFormat)
        return filter != nullptr;
    LogWarning("record", "%s pictures changed from %dx%d to %dx%d", DeviceRole(what),
               pictureInput.width, pictureInput.height, format.width, format.height);
    pictureInput = format;
    filter = rebuild ? rebuild(format) : nullptr;
    return filter != nullptr;
}

// Capturer thread. Pictures go to the converter, so that the thread is back in time for the
// next one unless the converter has fallen behind.
void DSRecorderListener::onProgress(AVFrame* frame) {
    MoveOntoRecordingClock(clock, frame);
    FramePtr owned(frame);
    if (!forwarding) return;
    if (converter) {
        converter->push(std::move(owned));
    } else if (!filter) {
        return;
    } else if (suppressor) {
        suppressor->process(frame, [this](AVFrame* clean) { convertAndPost(clean); });
    } else {
        convertAndPost(frame);
    }
}

// Converter thread.
void DSRecorderListener::convertPicture(FramePtr picture) {
    if (!forwarding || !followPictureFormat(picture.get())) return;
    // Converting a picture that could not be posted would only waste time.
    if (budget->full()) {
        budget->countDropped();
        return;
    }
    convertAndPost(picture.get());
}

void DSRecorderListener::convertAndPost(AVFrame* frame) {
    if (!filter->pushFrame(frame)) return;
    // Scaling and cropping give one picture per picture; a resampler may hold sound back
    // and later give more than one frame: everything ready is taken, so nothing piles up
    // in the filter over a long recording.
    for (;;) {
        AVFrame* converted = av_frame_alloc();
        if (!converted || !filter->pullFrame(converted)) {
            av_frame_free(&converted);
            return;
        }
        if (budget && !budget->take(PictureBytes(converted))) {
            av_frame_free(&converted);
            continue;
        }
        looper->sendMessage(what, converted);
    }
}

// Capturer thread.
void DSRecorderListener::onFailed(const char* message) {
    LogWarning("record", "%s device stopped: %s", DeviceRole(what), message);
    if (forwarding && failed) failed(message);
}

void DSRecorderListener::onStopped() {
    if (stopReported.exchange(true)) return;
    converter.reset();
    if (stopped) stopped();
}
