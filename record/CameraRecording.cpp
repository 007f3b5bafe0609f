#include "record/CameraRecording.h"

#include <chrono>
#include <thread>

#include "core/Looper.h"
#include "media/AudioResampler.h"
#include "media/DShowReader.h"
#include "media/Mp4Writer.h"
#include "media/VideoScaler.h"

namespace {

enum LaneMessage {
    kStep = 0,   // read and handle one frame (the idle message while a device is open)
    kOpen = 1,   // arg: a new DShowReader to open in place of the current one
    kClose = 2,  // close the current reader and stop stepping
};

constexpr AudioParams kRecordedSound{2, 44100, AV_SAMPLE_FMT_FLTP};
constexpr int kAudioBitRate = 44100;
constexpr int64_t kPictureGapMs = 40;  // between the last picture before a pause and the next

}  // namespace

struct CameraRecording::Lane {
    bool video = true;
    Looper* looper = nullptr;  // deletes itself when its loop ends
    std::atomic<bool> done{false};
    // Lane thread only.
    std::unique_ptr<DShowReader> reader;
    std::unique_ptr<VideoScaler> scaler;
    std::unique_ptr<AudioResampler> resampler;
};

CameraRecording::CameraRecording(Events events)
    : events_(std::move(events)), camera_(std::make_unique<Lane>()), audio_(std::make_unique<Lane>()) {
    audio_->video = false;
    for (Lane* lane : {camera_.get(), audio_.get()}) {
        lane->looper = new Looper([this, lane](Message& m) { HandleDevice(*lane, m); },
                                  lane->video ? "rec/camera" : "rec/mic");
        lane->looper->setExitCallback([lane] { lane->done = true; });
        // A Looper polls only when it starts with an idle message; stepping then waits
        // until a device is open.
        lane->looper->setIdleMessage({kStep});
        lane->looper->start();
        lane->looper->post({kClearIdleMessage});
    }
}

CameraRecording::~CameraRecording() {
    Stop();
    StopLane(*camera_);
    StopLane(*audio_);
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

void CameraRecording::OpenCamera(const std::string& name) { OpenDevice(*camera_, name, true); }
void CameraRecording::OpenAudio(const std::string& name) { OpenDevice(*audio_, name, false); }

void CameraRecording::OpenDevice(Lane& lane, const std::string& name, bool video) {
    lane.looper->post({kClearIdleMessage});
    if (name.empty()) {
        lane.looper->sendMessage(kClose);
        Lane* target = &lane;
        lane.looper->postClosure([this, target] {
            (target->video ? events_.cameraOpened : events_.audioOpened)(true);
        });
        return;
    }
    lane.looper->sendMessage(kOpen, new DShowReader(name, video));
}

// Device thread.
void CameraRecording::HandleDevice(Lane& lane, Message& message) {
    switch (message.what) {
    case kStep:
        if (lane.reader) (lane.video ? StepCamera(lane) : StepAudio(lane));
        break;
    case kOpen: {
        std::unique_ptr<DShowReader> reader(static_cast<DShowReader*>(message.arg));
        lane.reader.reset();
        const bool opened = reader->open(true);
        const AVCodecContext* decoder = opened ? reader->decoder(0) : nullptr;
        bool ready = false;
        if (decoder && lane.video && decoder->width > 0) {
            const VideoParams input{decoder->width, decoder->height, decoder->pix_fmt};
            const VideoParams output{decoder->width, decoder->height, AV_PIX_FMT_YUV420P};
            lane.scaler = std::make_unique<VideoScaler>(input, output);
            std::lock_guard lock(formatMutex_);
            pictureFormat_ = output;
            ready = lane.scaler->ready();
        } else if (decoder && !lane.video && decoder->sample_rate > 0) {
            const AudioParams input{decoder->ch_layout.nb_channels, decoder->sample_rate, decoder->sample_fmt};
            lane.resampler = std::make_unique<AudioResampler>(input, kRecordedSound);
            std::lock_guard lock(formatMutex_);
            soundFormat_ = kRecordedSound;
            ready = lane.resampler->ready();
        }
        if (ready) {
            lane.reader = std::move(reader);
            lane.looper->setIdleMessage({kStep});
        }
        (lane.video ? events_.cameraOpened : events_.audioOpened)(ready);
        break;
    }
    case kClose:
        lane.reader.reset();
        if (!lane.video) {
            std::lock_guard lock(formatMutex_);
            soundFormat_ = {};
        }
        break;
    default:
        break;
    }
}

void CameraRecording::StepCamera(Lane& lane) {
    FramePtr frame(av_frame_alloc());
    if (lane.reader->readFrame(frame.get()) < 0) return;  // a device that failed reads nothing
    if (forwarding_ && lane.scaler->pushFrame(frame.get())) {
        FramePtr scaled(av_frame_alloc());
        if (lane.scaler->pullFrame(scaled.get())) {
            scaled->pts = frame->pts;
            auto* moved = scaled.release();
            if (!PostToRecorder([this, moved] { WriteVideo(FramePtr(moved)); })) av_frame_free(&moved);
        }
    }
    if (events_.showPicture) events_.showPicture(frame.get());
}

void CameraRecording::StepAudio(Lane& lane) {
    FramePtr frame(av_frame_alloc());
    if (lane.reader->readFrame(frame.get()) < 0) return;
    if (!forwarding_ || !lane.resampler->pushFrame(frame.get())) return;
    for (;;) {
        FramePtr sound(av_frame_alloc());
        if (!lane.resampler->pullFrame(sound.get())) break;
        auto* moved = sound.release();
        if (!PostToRecorder([this, moved] { WriteAudio(FramePtr(moved)); })) av_frame_free(&moved);
    }
}

bool CameraRecording::Start(const std::string& outputPath, std::string* error) {
    VideoParams picture;
    AudioParams sound;
    {
        std::lock_guard lock(formatMutex_);
        picture = pictureFormat_;
        sound = soundFormat_;
    }
    if (picture.width <= 0) {
        *error = "摄像头尚未打开";
        return false;
    }
    auto writer = std::make_unique<Mp4Writer>(outputPath, 0);
    writer->setVideo(picture);
    if (sound.channels > 0) writer->setAudio(sound, kAudioBitRate);
    if (!writer->open()) {
        *error = "无法创建文件：" + outputPath;
        return false;
    }
    writer_ = std::move(writer);
    outputPath_ = outputPath;
    recording_ = true;
    firstFrameTime_ = -1;
    elapsedMs_ = -1;
    recorderDone_ = false;
    auto* looper = new Looper([](Message& m) { if (m.closure) m.closure(); }, "rec/camwriter");
    looper->setExitCallback([this] { recorderDone_ = true; });
    looper->start();
    {
        std::lock_guard lock(recorderMutex_);
        recorder_ = looper;
    }
    forwarding_ = true;
    return true;
}

bool CameraRecording::PostToRecorder(std::function<void()> closure) {
    std::lock_guard lock(recorderMutex_);
    if (!recorder_) return false;
    recorder_->postClosure(std::move(closure));
    return true;
}

void CameraRecording::Pause() {
    PostToRecorder([this] { recording_ = false; });
}

void CameraRecording::Resume() {
    PostToRecorder([this] {
        recording_ = true;
        // The next picture follows the last one written, however long the pause was.
        if (firstFrameTime_ >= 0) resumeAtMs_ = elapsedMs_ + kPictureGapMs;
    });
}

void CameraRecording::Stop() {
    forwarding_ = false;
    Looper* looper = nullptr;
    {
        std::lock_guard lock(recorderMutex_);
        std::swap(looper, recorder_);
    }
    if (!looper) return;
    looper->postClosure([this, looper] {
        Finish();
        looper->quit();
    });
}

// Recording thread.
void CameraRecording::WriteVideo(FramePtr frame) {
    if (!recording_ || !writer_) return;
    if (firstFrameTime_ < 0) firstFrameTime_ = frame->pts;
    if (resumeAtMs_ > 0) {  // first picture after a resume
        firstFrameTime_ = frame->pts - resumeAtMs_;
        resumeAtMs_ = 0;
    }
    const int64_t elapsed = frame->pts - firstFrameTime_;
    frame->pkt_duration = 0;
    if (writer_->writeVideoAt(frame.get(), elapsed)) elapsedMs_ = elapsed;
}

void CameraRecording::WriteAudio(FramePtr frame) {
    if (recording_ && writer_) writer_->writeAudio(frame.get());
}

void CameraRecording::Finish() {
    recording_ = false;
    const bool finished = writer_ && writer_->close();
    writer_.reset();
    if (events_.stopped) events_.stopped(outputPath_, finished);
}
