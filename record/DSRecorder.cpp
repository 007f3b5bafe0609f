#include "record/DSRecorder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "core/BroadcastCenter.h"
#include "core/Log.h"
#include "core/Looper.h"
#include "core/UiDispatcher.h"
#include "media/AudioResampler.h"
#include "media/DShowReader.h"
#include "media/FrameCapturer.h"
#include "media/MediaHelpers.h"
#include "media/Mp4Writer.h"
#include "media/VideoCrop.h"
#include "media/VideoScaler.h"
#include "platform/CaptureDevices.h"
#include "platform/RecordingClock.h"
#include "record/DSRecorderListener.h"
#include "record/RecorderMessage.h"
#include "store/DataStore.h"
#include "store/RecordHistory.h"

namespace {

constexpr int kLiveQuality = 0;  // "ultrafast", "baseline"
constexpr AudioParams kWriterAudio{2, 44100, AV_SAMPLE_FMT_FLTP};
constexpr int kAudioBitRate = 44100;
constexpr AVRational kMillisecond{1, 1000};

// Recorders started and not yet deleted, so that the program can wait for their files.
std::mutex g_liveMutex;  // protects g_liveRecorders
std::condition_variable g_liveCondition;
int g_liveRecorders = 0;

void CountLiveRecorder(int change) {
    std::lock_guard lock(g_liveMutex);
    g_liveRecorders += change;
    g_liveCondition.notify_all();
}

const char* kCapturerThreadNames[] = {"cap/screen", "cap/camera", "cap/audio"};

// The picture format of a reader's stream 0, or nothing when it has no opened video decoder.
bool VideoFormatOf(const DShowReader& reader, VideoParams* format) {
    const AVCodecContext* decoder = reader.decoder(0);
    if (!decoder || decoder->codec_type != AVMEDIA_TYPE_VIDEO || decoder->width <= 0 ||
        decoder->height <= 0)
        return false;
    *format = {decoder->width, decoder->height, decoder->pix_fmt};
    return true;
}

bool AudioFormatOf(const DShowReader& reader, AudioParams* format) {
    const AVCodecContext* decoder = reader.decoder(0);
    if (!decoder || decoder->codec_type != AVMEDIA_TYPE_AUDIO || decoder->sample_rate <= 0 ||
        decoder->ch_layout.nb_channels <= 0)
        return false;
    *format = {decoder->ch_layout.nb_channels, decoder->sample_rate, decoder->sample_fmt};
    return true;
}

bool FilterReady(const FFmpegFilter& filter) {
    if (filter.ready()) return true;
    LogError("record", "filter \"%s\" failed in %s: %s", filter.description().c_str(),
             filter.failedCall().c_str(), filter.errorText().c_str());
    return false;
}

}  // namespace

DSRecorder::DSRecorder(std::string outputPath, const std::string& audioDeviceName,
                       const std::string& cameraName)
    : outputPath(std::move(outputPath)) {
    screenReader = new DShowReader(kScreenDeviceName, true);
    screenCapturer = std::make_unique<FrameCapturer>(screenReader, true, kCapturerThreadNames[0]);
    if (!cameraName.empty()) {
        cameraReader = new DShowReader(cameraName, true);
        cameraCapturer =
            std::make_unique<FrameCapturer>(cameraReader, true, kCapturerThreadNames[1]);
    }
    if (!audioDeviceName.empty()) {
        audioReader = new DShowReader(audioDeviceName, false);
        audioCapturer =
            std::make_unique<FrameCapturer>(audioReader, true, kCapturerThreadNames[2]);
    }
    writer = std::make_unique<Mp4Writer>(this->outputPath, kLiveQuality);
}

DSRecorder::~DSRecorder() {
    // Each capturer's destruction waits for its thread to end, before the listeners and
    // filters its last notification may still use go away.
    screenCapturer.reset();
    cameraCapturer.reset();
    audioCapturer.reset();
}

bool DSRecorder::waitUntilAllFinished(int timeoutMs) {
    std::unique_lock lock(g_liveMutex);
    return g_liveCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [] { return g_liveRecorders == 0; });
}

// UI thread.
bool DSRecorder::start() {
    if (looper) return true;  // already running
    errorMessage.clear();
    if (!openScreen() || !openCamera() || !openAudio()) {
        abandonStart();
        return false;
    }
    startThreads();
    return true;
}

bool DSRecorder::openScreen() {
    VideoParams screen;
    if (!screenReader->open(true) || !VideoFormatOf(*screenReader, &screen)) {
        errorMessage = kScreenOpenError;
        return false;
    }
    if (cropWidth != 0) {
        // An area from the selection window is inside the screen and even; anything else is
        // cut to the screen, since the crop filter refuses an area past the edge and the
        // encoder an odd size.
        const int x = std::clamp(cropX, 0, screen.width - 1);
        const int y = std::clamp(cropY, 0, screen.height - 1);
        videoWidth = std::min(cropWidth, screen.width - x) & ~1;
        videoHeight = std::min(cropHeight, screen.height - y) & ~1;
        if (videoWidth > 0 && videoHeight > 0)
            screenFilter = std::make_unique<VideoCrop>(
                screen, VideoParams{videoWidth, videoHeight, AV_PIX_FMT_YUV420P}, x, y);
    } else {
        videoWidth = screen.width & ~1;
        videoHeight = screen.height & ~1;
        screenFilter = std::make_unique<VideoScaler>(
            screen, VideoParams{videoWidth, videoHeight, AV_PIX_FMT_YUV420P});
    }
    if (!screenFilter || !FilterReady(*screenFilter)) {
        if (!screenFilter)
            LogError("record", "empty recording area %dx%d at (%d, %d)", cropWidth, cropHeight,
                     cropX, cropY);
        errorMessage = kScreenOpenError;
        return false;
    }
    writer->setVideo({videoWidth, videoHeight, AV_PIX_FMT_YUV420P});
    return true;
}

bool DSRecorder::openCamera() {
    if (!cameraReader) return true;
    VideoParams camera;
    if (!cameraReader->open(true) || !VideoFormatOf(*cameraReader, &camera)) {
        errorMessage = kCameraOpenError;
        return false;
    }
    OverlayRect rect = FitOverlayRect(pipCorner, pipOffsetXPercent, pipOffsetYPercent,
                                      pipWidthPercent, videoWidth, videoHeight, camera.width,
                                      camera.height);
    if (rect.width() > 0 && rect.height() > 0)
        cameraScaler = std::make_unique<VideoScaler>(
            camera, VideoParams{rect.width(), rect.height(), AV_PIX_FMT_YUV420P});
    if (!cameraScaler || !FilterReady(*cameraScaler)) {
        if (!cameraScaler)
            LogError("record", "no room for the camera picture (width %d%%)", pipWidthPercent);
        errorMessage = kCameraOpenError;
        return false;
    }
    pipRect = std::make_unique<PipRect>(PipRect{rect.left, rect.top, rect.width(), rect.height()});
    return true;
}

bool DSRecorder::openAudio() {
    if (!audioReader) return true;
    AudioParams sound;
    if (!audioReader->open(true) || !AudioFormatOf(*audioReader, &sound)) {
        errorMessage = kAudioOpenError;
        return false;
    }
    audioResampler = std::make_unique<AudioResampler>(sound, kWriterAudio);
    if (!FilterReady(*audioResampler)) {
        errorMessage = kAudioOpenError;
        return false;
    }
    writer->setAudio(kWriterAudio, kAudioBitRate);
    return true;
}

// Back to the constructed state, except for errorMessage.
void DSRecorder::abandonStart() {
    for (DShowReader* reader : {screenReader, cameraReader, audioReader})
        if (reader) reader->close();
    screenFilter.reset();
    cameraScaler.reset();
    audioResampler.reset();
    pipRect.reset();
}

void DSRecorder::startThreads() {
    CountLiveRecorder(1);
    looper = new Looper([this](Message& message) { handleMessage(message); }, "rec/looper");
    looper->start();
    looper->sendMessage(kOpenWriter);
    startCapturer(screenCapturer.get(), kScreenFrame, screenFilter.get());
    startCapturer(cameraCapturer.get(), kCameraFrame, cameraScaler.get());
    startCapturer(audioCapturer.get(), kAudioFrame, audioResampler.get());
}

void DSRecorder::startCapturer(FrameCapturer* capturer, int what, FFmpegFilter* filter) {
    if (!capturer) return;
    listeners[what] = std::make_unique<DSRecorderListener>(looper, what, filter,
                                                           [this] { capturerStopped(); });
    capturer->addStatusChangedListener(listeners[what].get());
    capturer->execute(1);
}

// UI thread.
void DSRecorder::resume() {
    if (looper) looper->sendMessage(kResumeClock);
}

// UI thread.
void DSRecorder::pause() {
    if (looper) looper->sendMessage(kPauseClock);
}

// UI thread. The recorder thread finishes the file after every frame already queued; the
// last of the capturers and this call to be done releases it, and it deletes the recorder.
void DSRecorder::stop() {
    if (!looper) {  // never started: no thread holds the recorder
        delete this;
        return;
    }
    looper->sendMessage(kPauseClock);
    looper->sendMessage(kFinish);
    pendingStops = 1 + !!screenCapturer + !!cameraCapturer + !!audioCapturer;
    stopCapturer(screenCapturer.get(), kScreenFrame);
    stopCapturer(cameraCapturer.get(), kCameraFrame);
    stopCapturer(audioCapturer.get(), kAudioFrame);
    capturerStopped();  // this call's own share; the recorder may be gone right after
}

void DSRecorder::stopCapturer(FrameCapturer* capturer, int what) {
    if (!capturer) return;
    // The listener stays registered (a capturer without one would drop its frames on the
    // floor) and reports when the capturer has stopped.
    listeners[what]->stopForwarding();
    capturer->cancel();
}

// Any thread.
void DSRecorder::capturerStopped() {
    if (pendingStops.fetch_sub(1) != 1) return;
    Looper* recorderLooper = looper;
    recorderLooper->postClosure([this, recorderLooper] {
        recorderLooper->quit();
        delete this;
        CountLiveRecorder(-1);
    });
}

// Recorder thread.
void DSRecorder::handleMessage(Message& message) {
    auto* frame = static_cast<AVFrame*>(message.arg);
    switch (message.what) {
    case kScreenFrame: writeScreenFrame(frame); break;
    case kCameraFrame: holdCameraFrame(frame); break;
    case kAudioFrame: writeAudioFrame(frame); break;
    case kOpenWriter: openWriter(); break;
    case kFinish: finish(); break;
    case kResumeClock: resumeClock(); break;
    case kPauseClock: pauseClock(); break;
    default: break;
    }
}

// Recorder thread.
void DSRecorder::writeScreenFrame(AVFrame* frame) {
    FramePtr owned(frame);
    if (!running || !writer->isOpen() || frame->pts == AV_NOPTS_VALUE) return;
    if (heldCameraFrame && pipRect && av_frame_make_writable(frame) >= 0)
        CopyPictureInto(frame, heldCameraFrame.get(), *pipRect);
    // Frames captured before the clock started, or while paused, come out at or below the
    // last time written; the writer drops them.
    int64_t timestamp =
        av_rescale_q(frame->pts - timeOrigin, kMillisecond, writer->videoTimeBase());
    if (!writer->writeVideo(frame, timestamp) && !videoRefusalLogged) {
        videoRefusalLogged = true;
        LogError("record", "the writer refused a screen frame of %s", outputPath.c_str());
    }
}

// Recorder thread.
void DSRecorder::holdCameraFrame(AVFrame* frame) { heldCameraFrame.reset(frame); }

// Recorder thread. The writer numbers sound by its samples, so sound captured while paused
// is simply not there.
void DSRecorder::writeAudioFrame(AVFrame* frame) {
    FramePtr owned(frame);
    if (running) writer->writeAudio(frame);
}

// Recorder thread.
void DSRecorder::openWriter() {
    if (!writer->open()) LogError("record", "cannot write %s", outputPath.c_str());
}

// Recorder thread.
void DSRecorder::finish() {
    running = false;
    if (!writer->close()) {
        LogError("record", "the recording %s was not finished", outputPath.c_str());
        return;
    }
    // The record history page lists and removes on the UI thread; adding there keeps the
    // store and the broadcast on one thread.
    RunOnUiThread([path = outputPath] {
        std::optional<RecordItem> item = DataStore::instance().recordHistory().Add(path);
        if (!item) {
            LogError("record", "%s: %s", RecordHistory::kFileTimeError, path.c_str());
            return;
        }
        BroadcastCenter::instance().Send(RecordHistoryChanged,
                                         reinterpret_cast<void*>(static_cast<intptr_t>(item->ID)));
    });
}

// Recorder thread. A resume while recording changes nothing: moving the origin then would
// stamp the next frames before ones already written.
void DSRecorder::resumeClock() {
    if (running) return;
    const int64_t now = RecordingClockMs();
    if (pauseTick == -1)
        timeOrigin = now;
    else
        timeOrigin += now - pauseTick;
    pauseTick = now;
    running = true;
}

// Recorder thread. Only a running clock pauses: a pause before the first start or a second
// pause would otherwise misplace the origin at the next resume.
void DSRecorder::pauseClock() {
    if (!running) return;
    pauseTick = RecordingClockMs();
    running = false;
}
