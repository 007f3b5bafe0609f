#include "editor/PreviewPlayer.h"

#include <chrono>
#include <cstdlib>

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include "editor/AudioOutput.h"
#include "editor/MediaEditor.h"
#include "media/FFmpegReader.h"
#include "media/FrameHelpers.h"

namespace {

constexpr int kRechunkStartSamples = 4000;
constexpr size_t kRecentPictures = 12;   // kept behind the decoder for steps back
// Decoded in full before a still frame's time, so that the kept pictures follow one another;
// before them, pictures nothing refers to are skipped.
constexpr int kFullPicturesBefore = 16;
constexpr int64_t kDefaultPictureMs = 40;  // when the stream does not say its rate
constexpr int64_t kForwardWithoutIndexMs = 2000;  // decode on rather than seek, when the index says nothing

// The end of a picture (ms), from its duration or else the stream's rate.
int64_t PictureEnd(const AVFrame& frame, AVRational timeBase, AVRational frameRate) {
    int64_t durationMs = frame.pkt_duration > 0 ? av_rescale_q(frame.pkt_duration, timeBase, {1, 1000}) : 0;
    if (durationMs <= 0 && frameRate.num > 0) durationMs = av_rescale(1000, frameRate.den, frameRate.num);
    return frame.pts + std::max<int64_t>(durationMs, 1);
}

int64_t NowTicks() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

// The first picture of a file (a still picture's only one), or null.
FramePtr FirstPicture(FFmpegReader& reader) {
    const int videoStream = reader.findStream(AVMEDIA_TYPE_VIDEO);
    if (videoStream < 0) return nullptr;
    FramePtr frame(av_frame_alloc());
    for (;;) {
        const int stream = reader.readFrame(frame.get());
        if (stream < 0) return nullptr;
        if (stream == videoStream) return frame;
        av_frame_unref(frame.get());
    }
}

}  // namespace

struct PreviewPlayer::StillSource {
    std::string path;
    std::unique_ptr<FFmpegReader> reader;
    int videoStream = -1;
    AVRational timeBase{0, 1};
    AVRational frameRate{0, 1};
    std::deque<FramePtr> recent;  // the last pictures decoded, oldest first
    int64_t decodedTo = -1;       // pts of the newest of them; -1 right after opening or seeking
    int64_t completeFrom = 0;     // kept pictures from here on had none skipped between them
};

PreviewPlayer::PreviewPlayer(PreviewDisplay* display, int audioQueueFrames)
    : AsynUpdater<int>("edit/preview"),
      display_(display),
      videoQueue_(kVideoQueueFrames),
      audioQueue_(audioQueueFrames),
      rechunkFifo_(av_audio_fifo_alloc(AudioOutput::Format().sampleFormat, AudioOutput::kChannels,
                                       kRechunkStartSamples)) {
    audioOutput_ = AudioOutput::Acquire();
    audioOutput_->addSource(this);
}

PreviewPlayer::~PreviewPlayer() {
    discarding_ = true;
    clearQueues();
    {
        std::lock_guard lock(previewLock_);
        if (editor_) {
            editor_->stop();
            editor_ = nullptr;
        }
    }
    stopUpdater(0);
    stopUpdater(1);
    audioOutput_->removeSource(this);  // no pull reaches this player after it returns
    audioOutput_.reset();
    freeHeldFrame();
}

bool PreviewPlayer::isPlaying() const {
    std::lock_guard lock(const_cast<std::mutex&>(previewLock_));
    return editor_ != nullptr;
}

void PreviewPlayer::clearQueues() {
    videoQueue_.clear();
    audioQueue_.clear();
}

void PreviewPlayer::freeHeldFrame() {
    std::lock_guard lock(displayLock_);
    heldFrame_.reset();
}

void PreviewPlayer::stop() {
    // Pumps blocked on a full queue hold the editor's locks: drop their frames until the
    // editor is detached, so that they leave the queues at once.
    discarding_ = true;
    clearQueues();
    {
        std::lock_guard lock(previewLock_);
        if (editor_) {
            editor_->stop();
            editor_ = nullptr;
        }
    }
    clearQueues();
    freeHeldFrame();
    discarding_ = false;
}

void PreviewPlayer::play(const EditInfo& timeline, int startMs, const VideoParams& viewFormat) {
    stop();
    std::lock_guard lock(previewLock_);
    stillFragment_.reset();
    stillDone_ = ++stillStamp_;  // a still frame still decoding is no longer wanted
    followCursor_ = true;
    ended_ = false;
    audioClock_ = INT64_MIN;
    position_ = startMs;
    durationMs_ = timeline.duration();
    editor_ = new MediaEditor(timeline);
    editor_->setReceiver(this);
    VideoParams format = viewFormat;
    format.width += format.width & 1;
    format.height += format.height & 1;
    format.pixelFormat = AV_PIX_FMT_YUV420P;
    editor_->setVideoFormat(format);
    editor_->setAudioFormat(AudioOutput::Format());
    editor_->play(startMs);
}

// Video pump thread.
void PreviewPlayer::onVideoFrame(AVFrame* frame) {
    if (discarding_) return;
    videoQueue_.push(av_frame_clone(frame));
}

// Audio pump thread: re-cut into 10 ms chunks, so that the clock advances in small steps.
void PreviewPlayer::onAudioFrame(AVFrame* frame) {
    if (discarding_ || frame->sample_rate <= 0) return;
    AVAudioFifo* fifo = rechunkFifo_.get();
    if (av_audio_fifo_space(fifo) < frame->nb_samples &&
        av_audio_fifo_realloc(fifo, av_audio_fifo_size(fifo) + frame->nb_samples) < 0)
        return;
    av_audio_fifo_write(fifo, reinterpret_cast<void**>(frame->extended_data), frame->nb_samples);
    const int chunkSamples = frame->sample_rate / 100;
    int64_t cut = 0;
    while (av_audio_fifo_size(fifo) > 0) {
        const int samples = std::min(chunkSamples, av_audio_fifo_size(fifo));
        FramePtr chunk(av_frame_alloc());
        chunk->format = frame->format;
        chunk->sample_rate = frame->sample_rate;
        chunk->nb_samples = samples;
        av_channel_layout_copy(&chunk->ch_layout, &frame->ch_layout);
        if (av_frame_get_buffer(chunk.get(), 0) < 0) {
            av_audio_fifo_reset(fifo);
            return;
        }
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(chunk->extended_data), samples);
        chunk->pts = frame->pts + cut * 1000 / frame->sample_rate;
        chunk->pkt_duration = int64_t{samples} * 1000 / frame->sample_rate;
        cut += samples;
        if (discarding_) return;
        audioQueue_.push(chunk.release());
    }
}

// Sound output thread.
AVFrame* PreviewPlayer::getAudioFrame() {
    if (paused_) return nullptr;
    const int64_t duration = durationMs_;
    AVFrame* frame = nullptr;
    if (audioQueue_.tryPop(&frame)) {
        if (duration <= 0 || frame->pts < duration) {
            int64_t reached = frame->pts + frame->pkt_duration;
            if (duration > 0) reached = std::min(reached, duration);  // the play head stops at the end
            position_ = static_cast<int>(reached);
            if (followCursor_) display_->onPlayPosition(position_);
            audioClock_ = frame->pts;
            requestUpdate(0);
            return frame;
        }
        av_frame_free(&frame);  // sound past the timeline's end is not played
        position_ = static_cast<int>(duration);
    }
    if (!ended_ && duration > 0 && position_ >= duration - kEndToleranceMs && isPlaying()) {
        ended_ = true;
        paused_ = true;
        display_->onPlayEnded();
    }
    return nullptr;
}

void PreviewPlayer::update(int key) {
    if (key == 0) showDueFrame();
    if (key == 1) decodeStillFrame();
}

// Updater 0: the held picture is shown once the sound has passed its timestamp.
void PreviewPlayer::showDueFrame() {
    std::lock_guard lock(displayLock_);
    if (!heldFrame_) {
        AVFrame* next = nullptr;
        if (videoQueue_.tryPop(&next)) heldFrame_.reset(next);
    }
    if (heldFrame_ && heldFrame_->pts < audioClock_ && !paused_) {
        display_->showFrame(heldFrame_.get());
        heldFrame_.reset();
    }
}

void PreviewPlayer::showStillFrame(const EditInfo& timeline, int cursorMs, const VideoParams& viewFormat) {
    stop();
    const EditFragment* fragment = const_cast<EditInfo&>(timeline).fragmentAt(cursorMs);
    if (fragment && fragment->isPicture()) {
        FFmpegReader reader(fragment->Video.VideoPath, nullptr);
        if (reader.open(true)) {
            FramePtr picture = FirstPicture(reader);
            if (picture) {
                stillDone_ = ++stillStamp_;
                display_->showFrame(picture.get());
                return;
            }
        }
    }
    if (fragment && !fragment->isPicture()) {
        {
            std::lock_guard lock(previewLock_);
            stillFragment_ = *fragment;
            stillTime_ = fragment->FileTime + cursorMs - fragment->LaneTime;
            stillStamp_ = NowTicks();
        }
        requestUpdate(1);
        return;
    }
    stillDone_ = ++stillStamp_;
    FramePtr black(CreateBlackFrame(viewFormat.width + (viewFormat.width & 1),
                                    viewFormat.height + (viewFormat.height & 1), AV_PIX_FMT_YUV420P));
    if (!black) return;
    black->pts = cursorMs;
    display_->showFrame(black.get());
}

// Updater 1.
void PreviewPlayer::decodeStillFrame() {
    std::optional<EditFragment> fragment;
    int fileTime = 0;
    int64_t stamp = 0;
    {
        std::lock_guard lock(previewLock_);
        fragment.swap(stillFragment_);
        fileTime = stillTime_;
        stamp = stillStamp_;
    }
    if (!fragment) return;
    FramePtr frame = decodeAt(fragment->Video.VideoPath, fileTime, stamp);
    if (frame && stillWanted(stamp)) {
        frame->pts = fileTime;
        display_->showFrame(frame.get());
    }
    // A newer request keeps the wait going; otherwise this one is done, shown or not.
    if (stillStamp_ == stamp) stillDone_ = stamp;
}

// Updater 1. A request is finished while it is the latest or while the latest is a still
// frame waiting behind it: a drag then shows each picture it gets to instead of giving up
// every one for the next position. Playback, a picture file or black since end it.
bool PreviewPlayer::stillWanted(int64_t stamp) const {
    const int64_t latest = stillStamp_;
    return latest == stamp || stillDone_ != latest;
}

FramePtr PreviewPlayer::decodeAt(const std::string& path, int64_t fileTimeMs, int64_t stamp) {
    if (!still_ || still_->path != path) {
        still_ = std::make_unique<StillSource>();
        still_->path = path;
        still_->reader = std::make_unique<FFmpegReader>(path, nullptr);
        still_->reader->setDecoderThreads(0);  // a whole group of pictures is decoded per seek
        if (!still_->reader->open(true)) {
            still_.reset();
            return nullptr;
        }
        still_->videoStream = still_->reader->findStream(AVMEDIA_TYPE_VIDEO);
        still_->reader->decodeOnly(still_->videoStream);
        still_->timeBase = still_->reader->timeBase(still_->videoStream);
        still_->frameRate = still_->reader->frameRate(still_->videoStream);
    }
    StillSource& source = *still_;
    if (source.videoStream < 0) return nullptr;
    auto covers = [&](const FramePtr& picture, const FramePtr* next) {
        if (picture->pts > fileTimeMs) return false;
        if (next) return (*next)->pts > fileTimeMs;
        return PictureEnd(*picture, source.timeBase, source.frameRate) > fileTimeMs;
    };
    // Kept pictures first: a step back, or the same place again.
    for (size_t i = 0; i < source.recent.size(); ++i) {
        if (source.recent[i]->pts < source.completeFrom) continue;
        const FramePtr* next = i + 1 < source.recent.size() ? &source.recent[i + 1] : nullptr;
        if (covers(source.recent[i], next)) return FramePtr(av_frame_clone(source.recent[i].get()));
    }
    // Ahead with no key picture in between: decoding on is cheaper than a seek.
    const int64_t key = source.reader->keyTimeBefore(source.videoStream, fileTimeMs);
    const bool onward = source.decodedTo >= 0 && fileTimeMs > source.decodedTo &&
                        (key >= 0 ? key <= source.decodedTo : fileTimeMs - source.decodedTo < kForwardWithoutIndexMs);
    if (!onward) {
        source.recent.clear();
        source.decodedTo = -1;
        if (!source.reader->seekToKeyBefore(fileTimeMs)) return nullptr;
    }
    const int64_t pictureMs = source.frameRate.num > 0 ? av_rescale(1000, source.frameRate.den, source.frameRate.num)
                                                       : kDefaultPictureMs;
    const int64_t skipBefore = fileTimeMs - kFullPicturesBefore * std::max<int64_t>(pictureMs, 1);
    if (!onward || skipBefore > source.decodedTo) source.completeFrom = skipBefore;
    source.reader->skipUnreferencedBefore(skipBefore);
    for (;;) {
        if (!isUpdaterRunning(1) || !stillWanted(stamp)) return nullptr;
        FramePtr picture(av_frame_alloc());
        const int stream = source.reader->readFrame(picture.get());
        if (stream < 0) {
            // The file ended: its last picture stands for any later time.
            if (source.recent.empty()) return nullptr;
            source.decodedTo = INT64_MAX;  // nothing further ahead: a later request seeks
            return FramePtr(av_frame_clone(source.recent.back().get()));
        }
        if (stream != source.videoStream || picture->pts == AV_NOPTS_VALUE) continue;
        source.decodedTo = picture->pts;
        source.recent.push_back(std::move(picture));
        if (source.recent.size() > kRecentPictures) source.recent.pop_front();
        const FramePtr& newest = source.recent.back();
        if (newest->pts > fileTimeMs) {
            // Past it: the picture before covers the time (the first one stands for any earlier).
            const FramePtr& shown = source.recent.size() >= 2 ? source.recent[source.recent.size() - 2] : newest;
            return FramePtr(av_frame_clone(shown.get()));
        }
        if (covers(newest, nullptr)) return FramePtr(av_frame_clone(newest.get()));
    }
}
