#include "record/CameraRecording.h"

#include <chrono>
#include <set>
#include <thread>

#include "core/EngineFailure.h"
#include "core/Log.h"
#include "core/Looper.h"
#include "core/UiDispatcher.h"
#include "media/AudioResampler.h"
#include "media/DShowReader.h"
#include "media/VideoScaler.h"
#include "platform/CaptureDevices.h"
#include "platform/RecordingClock.h"
#include "record/DeviceClock.h"
#include "record/MicLevel.h"
#include "record/NoiseSuppressor.h"
#include "record/PictureGrid.h"
#include "record/RecorderTexts.h"
#include "record/RecordingFile.h"
#include "record/RecordingSound.h"

namespace {

enum LaneMessage {
    kStep = 0,   // read and handle one frame (the idle message while a device is open)
    kOpen = 1,   // arg: a new DShowReader to open in place of the current one
    kClose = 2,  // close the current reader and stop stepping
};

constexpr AudioParams kRecordedSound{2, 44100, AV_SAMPLE_FMT_FLTP};
constexpr int kAudioBitRate = 44100;
constexpr AVRational kMicrosecond{1, 1000000};
constexpr AVRational kFallbackFrameRate{30, 1};

const char* const kLaneThreadNames[] = {"rec/camera", "rec/mic", "rec/syssound"};
// A device that fails to deliver this many times in a row, 10 ms apart, is gone (unplugged,
// its server ended): it is closed instead of being asked again and again.
constexpr int kFailedReadsBeforeClosing = 50;
constexpr auto kFailedReadPause = std::chrono::milliseconds(10);

// Camera recordings between their start and the listing of their file, so that quitting can
// ask about them and finish them.
std::mutex g_inProgressMutex;  // protects g_inProgress
std::set<CameraRecording*> g_inProgress;

void SetInProgress(CameraRecording* recording, bool inProgress) {
    std::lock_guard lock(g_inProgressMutex);
    if (inProgress) g_inProgress.insert(recording);
    else g_inProgress.erase(recording);
}

}  // namespace

bool CameraRecording::anyInProgress() {
    std::lock_guard lock(g_inProgressMutex);
    return !g_inProgress.empty();
}

void CameraRecording::stopAll() {
    std::lock_guard lock(g_inProgressMutex);
    for (CameraRecording* recording : g_inProgress) recording->Stop();
}

struct CameraRecording::Lane {
    Device device = kCamera;
    bool video() const { return device == kCamera; }
    Looper* looper = nullptr;  // deletes itself when its loop ends
    std::atomic<bool> done{false};
    // Lane thread only.
    std::unique_ptr<DShowReader> reader;
    DeviceClock clock;
    int failedReads = 0;
    std::unique_ptr<VideoScaler> scaler;
    std::unique_ptr<AudioResampler> resampler;
    bool microphone = false;  // a microphone is asked for, not the computer's sound
    std::unique_ptr<NoiseSuppressor> suppressor;  // a microphone's, when its format allows
    std::atomic<double> level{0};  // peak of the latest frame as recorded; any thread
    // What the open device delivers after its filter, read by Start on the UI thread.
    std::mutex formatMutex;  // protects the fields below
    VideoParams picture;      // width 0 while unknown
    AVRational frameRate{0, 1};
    AudioParams sound;        // channels 0 while no sound device is open
    AVRational soundTimeBase{1, 1};
};

CameraRecording::CameraRecording(Events events) : events_(std::move(events)) {
    for (int device = 0; device < kDeviceCount; ++device) {
        auto lane = std::make_unique<Lane>();
        lane->device = static_cast<Device>(device);
        Lane* target = lane.get();
        lane->looper = new Looper([this, target](Message& m) { HandleDevice(*target, m); },
                                  kLaneThreadNames[device]);
        lane->looper->setExitCallback([target] { target->done = true; });
        // A Looper polls only when it starts with an idle message; stepping then waits
        // until a device is open.
        lane->looper->setIdleMessage({kStep});
        lane->looper->start();
        lane->looper->post({kClearIdleMessage});
        lanes_[device] = std::move(lane);
    }
}

CameraRecording::~CameraRecording() {
    Stop();
    for (auto& lane : lanes_) StopLane(*lane);
    while (!recorderDone_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CameraRecording::StopLane(Lane& lane) {
    Looper* looper = lane.looper;
    looper->post({kClearIdleMessage});
    Lane* target = &lane;
    looper->postClosure([looper, target] {
        target->reader.reset();
        looper->quit();
    });
    while (!lane.done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CameraRecording::Open(Device device, const std::string& name) {
    Lane& lane = *lanes_[device];
    lane.looper->post({kClearIdleMessage});
    if (name.empty()) {
        lane.looper->sendMessage(kClose);
        lane.looper->postClosure([this, device] { events_.deviceOpened(device, true); });
        return;
    }
    Lane* target = &lane;
    const bool microphone = device == kMicrophone && name != kSoundOutputDeviceName;
    lane.looper->postClosure([target, microphone] { target->microphone = microphone; });
    lane.looper->sendMessage(kOpen, new DShowReader(name, lane.video()));
}

double CameraRecording::microphoneLevel() const { return lanes_[kMicrophone]->level.load(); }

// Device thread.
void CameraRecording::HandleDevice(Lane& lane, Message& message) {
    switch (message.what) {
    case kStep: Step(lane); break;
    case kOpen: OpenReader(lane, message); break;
    case kClose: {
        lane.reader.reset();
        lane.level = 0;
        std::lock_guard lock(lane.formatMutex);
        lane.picture = {};
        lane.sound = {};
        break;
    }
    default: break;
    }
}

// Device thread.
void CameraRecording::OpenReader(Lane& lane, Message& message) {
    std::unique_ptr<DShowReader> reader(static_cast<DShowReader*>(message.arg));
    lane.reader.reset();
    lane.level = 0;
    {
        std::lock_guard lock(lane.formatMutex);
        lane.picture = {};
        lane.sound = {};
    }
    const AVCodecContext* decoder = reader->open(true) ? reader->decoder(0) : nullptr;
    bool ready = false;
    if (decoder && lane.video() && decoder->width > 0) {
        const VideoParams input{decoder->width, decoder->height, decoder->pix_fmt};
        const VideoParams output{decoder->width, decoder->height, AV_PIX_FMT_YUV420P};
        lane.scaler = std::make_unique<VideoScaler>(input, output);
        ready = lane.scaler->ready();
        const AVRational rate = reader->frameRate(0);
        std::lock_guard lock(lane.formatMutex);
        if (ready) lane.picture = output;
        lane.frameRate = rate.num > 0 && rate.den > 0 ? rate : kFallbackFrameRate;
    } else if (decoder && !lane.video() && decoder->sample_rate > 0) {
        AudioParams input{decoder->ch_layout.nb_channels, decoder->sample_rate, decoder->sample_fmt};
        lane.suppressor.reset();
        if (lane.microphone) {
            // Made whenever the format allows, so that the box can change while it is open.
            auto suppressor = std::make_unique<NoiseSuppressor>(input);
            if (suppressor->ready()) {
                input = suppressor->output();
                lane.suppressor = std::move(suppressor);
            }
        }
        lane.resampler = std::make_unique<AudioResampler>(input, kRecordedSound);
        ready = lane.resampler->ready();
        std::lock_guard lock(lane.formatMutex);
        if (ready) lane.sound = kRecordedSound;
        lane.soundTimeBase = lane.resampler->outputTimeBase();
    }
    if (ready) {
        lane.reader = std::move(reader);
        lane.clock = {};
        lane.failedReads = 0;
        lane.looper->setIdleMessage({kStep});
    }
    events_.deviceOpened(lane.device, ready);
}

// Device thread.
void CameraRecording::Step(Lane& lane) {
    if (!lane.reader) return;
    FramePtr frame(av_frame_alloc());
    if (lane.reader->readFrame(frame.get()) >= 0) {
        lane.failedReads = 0;
        lane.video() ? ForwardPicture(lane, frame.get()) : ForwardSound(lane, frame.get());
        return;
    }
    if (++lane.failedReads < kFailedReadsBeforeClosing) {
        std::this_thread::sleep_for(kFailedReadPause);
        return;
    }
    LogWarning("record", "%s stopped delivering; closed", kLaneThreadNames[lane.device]);
    lane.reader.reset();
    lane.level = 0;
    lane.looper->post({kClearIdleMessage});
    DeviceLost(lane);
}

// Device thread. What was recorded stays. Without its camera the recording ends; without a
// sound device the others go on.
void CameraRecording::DeviceLost(Lane& lane) {
    tail_.gone(lane.device);
    if (!forwarding_ || stopping_) return;
    ReportFailure(lane.video() ? kRecordedCameraLostText : kSoundLostText);
    if (lane.video()) Stop();
}

void CameraRecording::ReportFailure(const char* text) {
    std::lock_guard lock(outputPathMutex_);
    ReportEngineFailure({EngineFailure::kRecording, text, outputPath_});
}

void CameraRecording::ForwardPicture(Lane& lane, AVFrame* frame) {
    MoveOntoRecordingClock(lane.clock, frame);
    if (forwarding_ && lane.scaler->pushFrame(frame)) {
        FramePtr scaled(av_frame_alloc());
        const bool pulled = lane.scaler->pullFrame(scaled.get());
        const int64_t bytes = PictureBytes(scaled.get());
        if (pulled && pictureBudget_.take(bytes)) {
            scaled->pts = frame->pts;
            auto* moved = scaled.release();
            if (!PostToRecorder([this, moved, bytes] {
                    pictureBudget_.giveBack(bytes);
                    WriteVideo(FramePtr(moved));
                })) {
                pictureBudget_.giveBack(bytes);
                av_frame_free(&moved);
            }
        }
    }
    if (events_.showPicture) events_.showPicture(frame);
}

// Device thread.
void CameraRecording::ForwardSound(Lane& lane, AVFrame* frame) {
    MoveOntoRecordingClock(lane.clock, frame);
    if (!lane.suppressor) {
        ConvertSound(lane, frame);
        return;
    }
    lane.suppressor->setActive(suppressNoise_);
    lane.suppressor->process(frame, [this, &lane](AVFrame* clean) { ConvertSound(lane, clean); });
}

// Device thread.
void CameraRecording::ConvertSound(Lane& lane, AVFrame* frame) {
    lane.level = FramePeakLevel(frame);
    if (!forwarding_ || !lane.resampler->pushFrame(frame)) return;
    const Device device = lane.device;
    for (;;) {
        FramePtr sound(av_frame_alloc());
        if (!lane.resampler->pullFrame(sound.get())) break;
        auto* moved = sound.release();
        if (!PostToRecorder([this, device, moved] { WriteAudio(device, FramePtr(moved)); }))
            av_frame_free(&moved);
    }
}

bool CameraRecording::Start(const std::string& outputPath, std::string* error) {
    if (!recorderDone_) {
        *error = "上一段录制还在保存，请稍候";
        return false;
    }
    VideoParams picture;
    AVRational frameRate{0, 1};
    {
        std::lock_guard lock(lanes_[kCamera]->formatMutex);
        picture = lanes_[kCamera]->picture;
        frameRate = lanes_[kCamera]->frameRate;
    }
    if (picture.width <= 0) {
        *error = "摄像头尚未打开";
        return false;
    }
    auto file = std::make_unique<RecordingFile>(outputPath, [this](const char* text) {
        // The file cannot be written: the recording ends, keeping what was written.
        ReportFailure(text);
        Stop();
    });
    file->writer().setVideo(picture);
    file->writer().setFrameRate(frameRate);
    const int sources = TakeSoundSources();
    if (sources > 0) file->writer().setAudio(kRecordedSound, kAudioBitRate);
    if (!file->open(error)) return false;
    file_ = std::move(file);
    {
        std::lock_guard lock(outputPathMutex_);
        outputPath_ = outputPath;
    }
    pictureGrid_ = std::make_unique<PictureGrid>(
        frameRate, [this](AVFrame* picture, int64_t ms) { return WritePicture(picture, ms); });
    pictureBudget_.fitPictures(av_q2d(frameRate), PictureBytes(picture));
    sound_ = sources > 0 ? std::make_unique<RecordingSound>(kRecordedSound, sources) : nullptr;
    tail_.clear();
    for (Device device : {kMicrophone, kSystemSound})
        if (soundSource_[device] < 0) tail_.gone(device);
    timeline_ = {};
    timeline_.start(RecordingClockUs());
    SetInProgress(this, true);
    LaunchRecorder();
    return true;
}

// The open sound devices become the recording's sources, numbered in order; their count.
int CameraRecording::TakeSoundSources() {
    int sources = 0;
    for (Device device : {kMicrophone, kSystemSound}) {
        std::lock_guard lock(lanes_[device]->formatMutex);
        soundSource_[device] = lanes_[device]->sound.channels > 0 ? sources++ : -1;
        soundTimeBase_[device] = lanes_[device]->soundTimeBase;
    }
    return sources;
}

// Starts the recording thread; from here on the device threads hand it their frames.
void CameraRecording::LaunchRecorder() {
    elapsedMs_ = -1;
    stopping_ = false;
    recorderDone_ = false;
    auto* looper = new Looper([](Message& m) { if (m.closure) m.closure(); }, "rec/camwriter");
    looper->setExitCallback([this] { recorderDone_ = true; });
    looper->start();
    {
        std::lock_guard lock(recorderMutex_);
        recorder_ = looper;
    }
    forwarding_ = true;
}

bool CameraRecording::PostToRecorder(std::function<void()> closure) {
    std::lock_guard lock(recorderMutex_);
    if (!recorder_) return false;
    recorder_->postClosure(std::move(closure));
    return true;
}

// The clock is read at the click, not when the recording thread gets to it.
void CameraRecording::Pause() {
    const int64_t nowUs = RecordingClockUs();
    PostToRecorder([this, nowUs] { timeline_.stop(nowUs); });
}

void CameraRecording::Resume() {
    const int64_t nowUs = RecordingClockUs();
    PostToRecorder([this, nowUs] { timeline_.start(nowUs); });
}

void CameraRecording::Stop() {
    if (recorderDone_ || stopping_.exchange(true)) return;
    const int64_t nowUs = RecordingClockUs();
    if (!PostToRecorder([this, nowUs] { timeline_.stop(nowUs); })) return;
    tail_.stopAt(nowUs);
    RunDetached(
        [this] {
            if (!tail_.waitForAll()) LogWarning("record", "camera recording stopped without the last sound");
            forwarding_ = false;
            Looper* looper = nullptr;
            {
                std::lock_guard lock(recorderMutex_);
                std::swap(looper, recorder_);
            }
            // The recording thread may delete this as soon as the closure is posted.
            looper->postClosure([this, looper] {
                Finish();
                looper->quit();
            });
        },
        "rec/camstop");
}

// Recording thread. Pictures are placed by their capture time; those captured during a
// pause or after the stop are left out.
void CameraRecording::WriteVideo(FramePtr frame) {
    if (!file_ || frame->pts == AV_NOPTS_VALUE) return;
    tail_.delivered(kCamera, frame->pts * 1000);
    const std::optional<int64_t> at = timeline_.map(frame->pts * 1000);
    if (!at || file_->failed()) return;
    // The capture's duration is in its own time base; the writer's grid gives the period.
    frame->pkt_duration = 0;
    pictureGrid_->add(std::move(frame), *at);
}

bool CameraRecording::WritePicture(AVFrame* picture, int64_t milliseconds) {
    if (!file_->writePicture(picture, milliseconds)) return false;
    elapsedMs_ = milliseconds;
    return true;
}

// Recording thread. Sound is placed by the capture time of its first sample, on the same
// clock as the pictures, and mixed with the other device's.
void CameraRecording::WriteAudio(Device device, FramePtr frame) {
    const int source = soundSource_[device];
    if (!file_ || !sound_ || source < 0 || frame->pts == AV_NOPTS_VALUE) return;
    const int64_t captureUs = av_rescale_q(frame->pts, soundTimeBase_[device], kMicrosecond);
    tail_.delivered(device, captureUs + av_rescale(frame->nb_samples, 1000000, kRecordedSound.sampleRate));
    if (file_->failed()) return;
    sound_->place(source, frame.get(), captureUs, timeline_,
                  [this](AVFrame* piece) { file_->writeSound(piece); });
}

// Recording thread.
void CameraRecording::Finish() {
    const int64_t endUs = timeline_.durationUs(RecordingClockUs());
    if (!file_->failed()) pictureGrid_->finish(endUs);
    if (sound_ && !file_->failed()) sound_->finish(endUs, [this](AVFrame* piece) { file_->writeSound(piece); });
    const std::string path = file_->finish();
    const bool finished = !path.empty() && !file_->failed();
    if (!path.empty()) ListRecording(path);
    SetInProgress(this, false);
    file_.reset();
    pictureGrid_.reset();
    sound_.reset();
    if (events_.stopped) events_.stopped(path, finished);
}
