#include "record/DSRecorder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "core/BroadcastCenter.h"
#include "core/EngineFailure.h"
#include "core/Log.h"
#include "core/Looper.h"
#include "core/UiDispatcher.h"
#include "media/AudioResampler.h"
#include "media/DShowReader.h"
#include "media/FrameCapturer.h"
#include "media/MediaHelpers.h"
#include "media/VideoCrop.h"
#include "media/VideoScaler.h"
#include "platform/CaptureDevices.h"
#include "platform/RecordingClock.h"
#include "record/DSRecorderListener.h"
#include "record/NoiseSuppressor.h"
#include "record/PictureGrid.h"
#include "record/RecorderMessage.h"
#include "record/RecorderTexts.h"

namespace {

constexpr AudioParams kWriterAudio{2, 44100, AV_SAMPLE_FMT_FLTP};
constexpr int kAudioBitRate = 44100;
constexpr AVRational kMicrosecond{1, 1000000};
constexpr AVRational kFallbackFrameRate{30, 1};
// Pictures a grabber may owe after being woken late (half a second's), which step back into
// their periods.
constexpr int kHeldPictures = 15;
// Reopens of the screen in a row before its loss counts (see FrameCapturer).
constexpr int kScreenReopenTries = 3;

// Recorders started and not yet deleted, so that the program can wait for their files.
std::mutex g_liveMutex;  // protects g_liveRecorders
std::condition_variable g_liveCondition;
int g_liveRecorders = 0;

void CountLiveRecorder(int change) {
    std::lock_guard lock(g_liveMutex);
    g_liveRecorders += change;
    g_liveCondition.notify_all();
}

const char* kCapturerThreadNames[] = {"cap/screen", "cap/camera", "cap/audio", "cap/audio2"};

const char* DeviceLostText(int what) {
    switch (what) {
    case kScreenFrame: return kScreenLostText;
    case kCameraFrame: return kCameraLostText;
    default: return kSoundLostText;
    }
}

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
    screenCapturer->setReopenTries(kScreenReopenTries);
    if (!cameraName.empty()) {
        cameraReader = new DShowReader(cameraName, true);
        cameraCapturer =
            std::make_unique<FrameCapturer>(cameraReader, true, kCapturerThreadNames[1]);
    }
    if (!audioDeviceName.empty()) {
        audioIsMicrophone = audioDeviceName != kSoundOutputDeviceName;
        audioReader = new DShowReader(audioDeviceName, false);
        audioCapturer =
            std::make_unique<FrameCapturer>(audioReader, true, kCapturerThreadNames[2]);
    }
    file = std::make_unique<RecordingFile>(this->outputPath, [this](const char* text) { writeFailed(text); });
}

DSRecorder::~DSRecorder() {
    // Each capturer's destruction waits for its thread to end, before the listeners and
    // filters its last notification may still use go away.
    screenCapturer.reset();
    cameraCapturer.reset();
    audioCapturer.reset();
    secondAudioCapturer.reset();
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
    if (!openScreen() || !openCamera() || !openAudio() || !openFile()) {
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
    screenFormat = screen;
    if (cropWidth != 0) {
        // An area from the selection window is inside the screen and even; anything else is
        // cut to the screen, since the crop filter refuses an area past the edge and the
        // encoder an odd size.
        const int x = std::clamp(cropX, 0, screen.width - 1);
        const int y = std::clamp(cropY, 0, screen.height - 1);
        videoWidth = std::min(cropWidth, screen.width - x) & ~1;
        videoHeight = std::min(cropHeight, screen.height - y) & ~1;
    } else {
        videoWidth = screen.width & ~1;
        videoHeight = screen.height & ~1;
    }
    if (videoWidth > 0 && videoHeight > 0) screenFilter = makeScreenFilter(screen);
    if (!screenFilter || !FilterReady(*screenFilter)) {
        if (!screenFilter)
            LogError("record", "empty recording area %dx%d at (%d, %d)", cropWidth, cropHeight,
                     cropX, cropY);
        errorMessage = kScreenOpenError;
        return false;
    }
    const VideoParams recorded{videoWidth, videoHeight, AV_PIX_FMT_YUV420P};
    file->writer().setVideo(recorded);
    // Pictures on the grid of the rate they are captured at: never two in one period.
    AVRational rate = screenReader->frameRate(0);
    if (rate.num <= 0 || rate.den <= 0) rate = kFallbackFrameRate;
    file->writer().setFrameRate(rate);
    // What piles up while the encoder is late are converted pictures.
    screenBudget.fitPictures(av_q2d(rate), PictureBytes(recorded));
    // Held pictures count in the budget; room is always left for the next picture, which is
    // what lets the grid go on.
    const int64_t heldAtMost = screenBudget.slowLimitBytes() / PictureBytes(recorded) - 1;
    pictureGrid = std::make_unique<PictureGrid>(
        rate, [this](AVFrame* picture, int64_t ms) { return writePicture(picture, ms); },
        static_cast<int>(std::clamp<int64_t>(heldAtMost, 0, kHeldPictures)));
    return true;
}

// The recording's area of a screen of this size, in the recording's size: the chosen area
// while it is on the screen, else the whole screen scaled into it with bars. Also on a
// capture thread, when the screen changes size.
std::unique_ptr<FFmpegFilter> DSRecorder::makeScreenFilter(const VideoParams& screen) const {
    const VideoParams output{videoWidth, videoHeight, AV_PIX_FMT_YUV420P};
    std::unique_ptr<FFmpegFilter> filter;
    const int x = std::max(cropX, 0), y = std::max(cropY, 0);
    if (cropWidth != 0 && x + videoWidth <= screen.width && y + videoHeight <= screen.height)
        filter = std::make_unique<VideoCrop>(screen, output, x, y);
    else
        filter = std::make_unique<VideoScaler>(screen, output);
    return FilterReady(*filter) ? std::move(filter) : nullptr;
}

bool DSRecorder::openCamera() {
    if (!cameraReader) return true;
    VideoParams camera;
    if (!cameraReader->open(true) || !VideoFormatOf(*cameraReader, &camera)) {
        errorMessage = kCameraOpenError;
        return false;
    }
    cameraFormat = camera;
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
    const AVRational rate = cameraReader->frameRate(0);
    cameraBudget.fitPictures(rate.num > 0 && rate.den > 0 ? av_q2d(rate) : av_q2d(kFallbackFrameRate),
                             PictureBytes({rect.width(), rect.height(), AV_PIX_FMT_YUV420P}));
    return true;
}

bool DSRecorder::openAudio() {
    if (!secondAudioDeviceName.empty() && !secondAudioCapturer) {
        secondAudioReader = new DShowReader(secondAudioDeviceName, false);
        secondAudioCapturer =
            std::make_unique<FrameCapturer>(secondAudioReader, true, kCapturerThreadNames[3]);
    }
    const bool suppress = suppressMicrophoneNoise && audioIsMicrophone;
    if (!openSound(audioReader, audioResampler, soundTimeBase, suppress ? &noiseSuppressor : nullptr) ||
        !openSound(secondAudioReader, secondAudioResampler, secondSoundTimeBase, nullptr)) {
        errorMessage = kAudioOpenError;
        return false;
    }
    if (audioReader || secondAudioReader) file->writer().setAudio(kWriterAudio, kAudioBitRate);
    return true;
}

// A sound device, its noise suppressor when one is asked for and the device's format allows
// it, and its resampler to the writer's format; true without a device.
bool DSRecorder::openSound(DShowReader* reader, std::unique_ptr<AudioResampler>& resampler,
                           AVRational& timeBase, std::unique_ptr<NoiseSuppressor>* suppressor) {
    if (!reader) return true;
    AudioParams sound;
    if (!reader->open(true) || !AudioFormatOf(*reader, &sound)) return false;
    if (suppressor) {
        *suppressor = std::make_unique<NoiseSuppressor>(sound);
        if ((*suppressor)->ready())
            sound = (*suppressor)->output();
        else
            suppressor->reset();  // recorded as it comes rather than not at all
    }
    resampler = std::make_unique<AudioResampler>(sound, kWriterAudio);
    if (!FilterReady(*resampler)) return false;
    timeBase = resampler->outputTimeBase();
    return true;
}

// Opened here, not on the recorder's thread, so that the page can say why nothing starts.
bool DSRecorder::openFile() { return file->open(&errorMessage); }

// Back to the constructed state, except for errorMessage.
void DSRecorder::abandonStart() {
    file->abandon();
    for (DShowReader* reader : {screenReader, cameraReader, audioReader, secondAudioReader})
        if (reader) reader->close();
    screenFilter.reset();
    cameraScaler.reset();
    audioResampler.reset();
    secondAudioResampler.reset();
    noiseSuppressor.reset();
    pipRect.reset();
}

void DSRecorder::startThreads() {
    CountLiveRecorder(1);
    // A stop waits for the screen and the sound devices only.
    tail.gone(kCameraFrame);
    if (!audioCapturer) tail.gone(kAudioFrame);
    if (!secondAudioCapturer) tail.gone(kSecondAudioFrame);
    const int soundSources = !!audioCapturer + !!secondAudioCapturer;
    if (soundSources > 0) sound = std::make_unique<RecordingSound>(kWriterAudio, soundSources);
    looper = new Looper([this](Message& message) { handleMessage(message); }, "rec/looper");
    looper->start();
    if (DSRecorderListener* screen = listenTo(screenCapturer.get(), kScreenFrame, std::move(screenFilter)))
        screen->setPictures(screenFormat, [this](const VideoParams& input) { return makeScreenFilter(input); },
                            &screenBudget);
    if (DSRecorderListener* camera = listenTo(cameraCapturer.get(), kCameraFrame, std::move(cameraScaler)))
        camera->setPictures(cameraFormat, nullptr, &cameraBudget);
    if (DSRecorderListener* microphone = listenTo(audioCapturer.get(), kAudioFrame, std::move(audioResampler));
        microphone && noiseSuppressor)
        microphone->setNoiseSuppressor(std::move(noiseSuppressor));
    listenTo(secondAudioCapturer.get(), kSecondAudioFrame, std::move(secondAudioResampler));
    for (FrameCapturer* capturer : {screenCapturer.get(), cameraCapturer.get(), audioCapturer.get(),
                                    secondAudioCapturer.get()})
        if (capturer) capturer->execute(1);
}

// Registers the device's listener, which takes the filter over; the capturer starts later.
DSRecorderListener* DSRecorder::listenTo(FrameCapturer* capturer, int what,
                                         std::unique_ptr<FFmpegFilter> filter) {
    if (!capturer) return nullptr;
    listeners[what] = std::make_unique<DSRecorderListener>(
        looper, what, std::move(filter), [this] { capturerStopped(); },
        [this, what](const char*) { deviceFailed(what); });
    capturer->addStatusChangedListener(listeners[what].get());
    return listeners[what].get();
}

// Capture thread of the failed device; the others keep recording.
void DSRecorder::deviceFailed(int what) {
    tail.gone(what);
    if (stopping) return;
    ReportEngineFailure({EngineFailure::kRecording, DeviceLostText(what), outputPath});
}

// UI thread. The clock is read at the click: pictures waiting for the encoder must not
// move the instant.
void DSRecorder::resume() {
    const int64_t nowUs = RecordingClockUs();
    if (looper) looper->postClosure([this, nowUs] { timeline.start(nowUs); });
}

// UI thread. Only a running clock pauses.
void DSRecorder::pause() {
    const int64_t nowUs = RecordingClockUs();
    if (looper) looper->postClosure([this, nowUs] { timeline.stop(nowUs); });
}

// UI thread. The recording ends at this instant for pictures and sound alike; the recorder
// thread finishes the file once what was captured before it has arrived; the last of the
// capturers and this call to be done releases it, and it deletes the recorder.
void DSRecorder::stop() {
    if (!looper) {  // never started: no thread holds the recorder
        delete this;
        return;
    }
    if (stopping.exchange(true)) return;
    const int64_t stopUs = RecordingClockUs();
    looper->postClosure([this, stopUs] { timeline.stop(stopUs); });
    tail.stopAt(stopUs);
    RunDetached(
        [this] {
            if (!tail.waitForAll()) LogWarning("record", "stopped without the last sound");
            looper->sendMessage(kFinish);
            stopCapturers();
        },
        "rec/stop");
}

void DSRecorder::stopCapturers() {
    pendingStops = 1 + !!screenCapturer + !!cameraCapturer + !!audioCapturer + !!secondAudioCapturer;
    stopCapturer(screenCapturer.get(), kScreenFrame);
    stopCapturer(cameraCapturer.get(), kCameraFrame);
    stopCapturer(audioCapturer.get(), kAudioFrame);
    stopCapturer(secondAudioCapturer.get(), kSecondAudioFrame);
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
    case kScreenFrame: {
        // A picture's place in the budget is free once the grid has let go of it.
        const int64_t bytes = PictureBytes(frame);
        const int heldBefore = pictureGrid->held();
        const auto began = std::chrono::steady_clock::now();
        if (writeScreenFrame(frame))
            screenBudget.encoderTook(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - began).count());
        screenBudget.giveBack((1 + heldBefore - pictureGrid->held()) * bytes);
        break;
    }
    case kCameraFrame:
        cameraBudget.giveBack(PictureBytes(frame));
        holdCameraFrame(frame);
        break;
    case kAudioFrame:
    case kSecondAudioFrame: writeAudioFrame(frame, message.what); break;
    case kFinish: finish(); break;
    default: break;
    }
}

// Recorder thread.
// Pictures are placed by their capture time (ms on the recording clock); those captured
// before the start, during a pause or after the stop are left out.
bool DSRecorder::writeScreenFrame(AVFrame* frame) {
    FramePtr owned(frame);
    if (frame->pts == AV_NOPTS_VALUE) return false;
    tail.delivered(kScreenFrame, frame->pts * 1000);
    if (file->failed()) return false;
    std::optional<int64_t> at = timeline.map(frame->pts * 1000);
    if (!at) return false;
    if (pictureDelayForTestingMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pictureDelayForTestingMs));
    if (heldCameraFrame && pipRect && av_frame_make_writable(frame) >= 0)
        CopyPictureInto(frame, heldCameraFrame.get(), *pipRect);
    // The capture's duration is in its own time base; the writer's grid gives the picture
    // its period instead.
    frame->pkt_duration = 0;
    pictureGrid->add(std::move(owned), *at);
    return true;
}

// Recorder thread.
bool DSRecorder::writePicture(AVFrame* picture, int64_t milliseconds) {
    return file->writePicture(picture, milliseconds);
}

// Recorder thread.
void DSRecorder::holdCameraFrame(AVFrame* frame) { heldCameraFrame.reset(frame); }

// Recorder thread. Sound is placed by the capture time of its first sample, on the same
// clock as the pictures.
void DSRecorder::writeAudioFrame(AVFrame* frame, int what) {
    FramePtr owned(frame);
    if (!sound || frame->pts == AV_NOPTS_VALUE) return;
    const bool second = what == kSecondAudioFrame;
    const int64_t captureUs = av_rescale_q(frame->pts, second ? secondSoundTimeBase : soundTimeBase, kMicrosecond);
    tail.delivered(what, captureUs + av_rescale(frame->nb_samples, 1000000, kWriterAudio.sampleRate));
    if (file->failed()) return;
    const int source = second && audioCapturer ? 1 : 0;
    sound->place(source, frame, captureUs, timeline, [this](AVFrame* piece) { file->writeSound(piece); });
}

// Recorder thread. A file that cannot be written any more ends the recording: the user is
// told, and the windows are asked to stop it as if the user had.
void DSRecorder::writeFailed(const char* text) {
    ReportEngineFailure({EngineFailure::kRecording, text, outputPath});
    RunOnUiThread([] { BroadcastCenter::instance().Send(StopRecord, nullptr); });
}

// Recorder thread.
void DSRecorder::finish() {
    const int64_t endUs = timeline.durationUs(RecordingClockUs());
    if (!file->failed()) pictureGrid->finish(endUs);
    if (sound && !file->failed()) sound->finish(endUs, [this](AVFrame* piece) { file->writeSound(piece); });
    const std::string listedPath = file->finish();
    if (listedPath.empty()) return;
    // Told in the notice that hands the file over, and only when it shows in the video.
    const int64_t dropped = screenBudget.dropped() + cameraBudget.dropped();
    std::string note;
    if (DroppedPicturesMatter(dropped, file->picturesWritten(), file->longestGapMs())) {
        char text[160];
        snprintf(text, sizeof text, "录制时电脑来不及处理画面，共丢弃了%lld帧画面", static_cast<long long>(dropped));
        note = text;
    }
    ListRecording(listedPath, note);
}

