#include "record/CameraRecording.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "core/Log.h"
#include "core/Looper.h"
#include "core/UiDispatcher.h"
#include "media/AudioResampler.h"
#include "media/DShowReader.h"
#include "media/Mp4Writer.h"
#include "media/VideoScaler.h"
#include "platform/RecordingClock.h"
#include "record/PictureGrid.h"
#include "record/RecordingRecovery.h"
#include "record/RecordingSound.h"
#include "store/RecordingJournal.h"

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
// Sound reaches the recording thread some tens of milliseconds after it was captured; a
// stop waits this long before finishing so that the sound captured before it is in the file.
constexpr auto kLateSoundWait = std::chrono::milliseconds(250);

const char* const kLaneThreadNames[] = {"rec/camera", "rec/mic", "rec/syssound"};
// A device that fails to deliver this many times in a row, 10 ms apart, is gone (unplugged,
// its server ended): it is closed instead of being asked again and again.
constexpr int kFailedReadsBeforeClosing = 50;
constexpr auto kFailedReadPause = std::chrono::milliseconds(10);

}  // namespace

struct CameraRecording::Lane {
    Device device = kCamera;
    bool video() const { return device == kCamera; }
    Looper* looper = nullptr;  // deletes itself when its loop ends
    std::atomic<bool> done{false};
    // Lane thread only.
    std::unique_ptr<DShowReader> reader;
    int failedReads = 0;
    std::unique_ptr<VideoScaler> scaler;
    std::unique_ptr<AudioResampler> resampler;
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
    lane.looper->sendMessage(kOpen, new DShowReader(name, lane.video()));
}

// Device thread.
void CameraRecording::HandleDevice(Lane& lane, Message& message) {
    switch (message.what) {
    case kStep: Step(lane); break;
    case kOpen: OpenReader(lane, message); break;
    case kClose: {
        lane.reader.reset();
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
        const AudioParams input{decoder->ch_layout.nb_channels, decoder->sample_rate, decoder->sample_fmt};
        lane.resampler = std::make_unique<AudioResampler>(input, kRecordedSound);
        ready = lane.resampler->ready();
        std::lock_guard lock(lane.formatMutex);
        if (ready) lane.sound = kRecordedSound;
        lane.soundTimeBase = lane.resampler->outputTimeBase();
    }
    if (ready) {
        lane.reader = std::move(reader);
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
    // What it recorded stays; the other devices go on.
    LogWarning("record", "%s stopped delivering; closed", kLaneThreadNames[lane.device]);
    lane.reader.reset();
    lane.looper->post({kClearIdleMessage});
}

void CameraRecording::ForwardPicture(Lane& lane, AVFrame* frame) {
    if (forwarding_ && lane.scaler->pushFrame(frame)) {
        FramePtr scaled(av_frame_alloc());
        if (lane.scaler->pullFrame(scaled.get()) && pictureBudget_.take()) {
            scaled->pts = frame->pts;
            auto* moved = scaled.release();
            if (!PostToRecorder([this, moved] {
                    pictureBudget_.giveBack();
                    WriteVideo(FramePtr(moved));
                })) {
                pictureBudget_.giveBack();
                av_frame_free(&moved);
            }
        }
    }
    if (events_.showPicture) events_.showPicture(frame);
}

void CameraRecording::ForwardSound(Lane& lane, AVFrame* frame) {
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
    auto writer = std::make_unique<Mp4Writer>(outputPath, 0);
    writer->setVideo(picture);
    writer->setFrameRate(frameRate);
    pictureGrid_ = std::make_unique<PictureGrid>(
        frameRate, [this](AVFrame* picture, int64_t ms) { return WritePicture(picture, ms); });
    // A crash or a power cut keeps what was recorded up to the last second.
    writer->setFragmented(true);
    const int sources = TakeSoundSources();
    if (sources > 0) writer->setAudio(kRecordedSound, kAudioBitRate);
    if (!writer->open()) {
        *error = "无法创建文件：" + outputPath;
        return false;
    }
    RecordingJournal::instance().add({outputPath, writer->tempPath(), static_cast<int64_t>(std::time(nullptr))});
    writer_ = std::move(writer);
    outputPath_ = outputPath;
    sound_ = sources > 0 ? std::make_unique<RecordingSound>(kRecordedSound, sources) : nullptr;
    pictureClock_ = {};
    timeline_ = {};
    timeline_.start(RecordingClockUs());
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
        soundClocks_[device] = {};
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
    RunDetached(
        [this] {
            std::this_thread::sleep_for(kLateSoundWait);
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
    if (!writer_ || frame->pts == AV_NOPTS_VALUE) return;
    const std::optional<int64_t> at =
        timeline_.map(pictureClock_.toRecordingClock(frame->pts * 1000, RecordingClockUs()));
    if (!at) return;
    // The capture's duration is in its own time base; the writer's grid gives the period.
    frame->pkt_duration = 0;
    pictureGrid_->add(std::move(frame), *at);
}

bool CameraRecording::WritePicture(AVFrame* picture, int64_t milliseconds) {
    if (!writer_->writeVideoAt(picture, milliseconds)) return false;
    elapsedMs_ = milliseconds;
    return true;
}

// Recording thread. Sound is placed by the capture time of its first sample, on the same
// clock as the pictures, and mixed with the other device's.
void CameraRecording::WriteAudio(Device device, FramePtr frame) {
    const int source = soundSource_[device];
    if (!writer_ || !sound_ || source < 0 || frame->pts == AV_NOPTS_VALUE) return;
    const int64_t captureUs = soundClocks_[device].toRecordingClock(
        av_rescale_q(frame->pts, soundTimeBase_[device], kMicrosecond), RecordingClockUs());
    sound_->place(source, frame.get(), captureUs, timeline_,
                  [this](AVFrame* piece) { writer_->writeAudio(piece); });
}

// Recording thread.
void CameraRecording::Finish() {
    pictureGrid_->flush();
    if (sound_)
        sound_->finish(timeline_.durationUs(RecordingClockUs()),
                       [this](AVFrame* piece) { writer_->writeAudio(piece); });
    const std::string tempPath = writer_->tempPath();
    const bool finished = writer_->close();
    // What was written before a failure stays playable: keep it beside the name.
    const std::string path = finished ? outputPath_ : KeepUnfinishedRecording(tempPath, outputPath_);
    RecordingJournal::instance().remove(tempPath);
    writer_.reset();
    pictureGrid_.reset();
    sound_.reset();
    if (events_.stopped) events_.stopped(path, finished);
}
