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
    FFmpegReader reader(fragment->Video.VideoPath, nullptr);
    if (!reader.open(true)) return;
    const int videoStream = reader.findStream(AVMEDIA_TYPE_VIDEO);
    if (videoStream < 0) return;
    FramePtr frame(reader.seekTo(fileTime));
    if (frame && frame->width <= 0) {  // the seek landed on sound: read on to a picture
        av_frame_unref(frame.get());
        for (;;) {
            if (!isUpdaterRunning(1) || stillStamp_ != stamp) return;
            const int stream = reader.readFrame(frame.get());
            if (stream < 0) return;
            if (stream == videoStream) break;
            av_frame_unref(frame.get());
        }
    }
    if (frame && stillStamp_ == stamp) display_->showFrame(frame.get());
}
