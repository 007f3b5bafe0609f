#include "editor/FragmentReader.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include <chrono>
#include <thread>

#include "core/Log.h"
#include "media/AudioResampler.h"
#include "media/FFmpegReader.h"
#include "media/VideoScaler.h"

namespace {

constexpr AVRational kMillisecond = {1, 1000};

bool SameVideo(const VideoParams& a, const VideoParams& b) {
    return a.width == b.width && a.height == b.height && a.pixelFormat == b.pixelFormat;
}

bool SameAudio(const AudioParams& a, const AudioParams& b) {
    return a.channels == b.channels && a.sampleRate == b.sampleRate && a.sampleFormat == b.sampleFormat;
}

VideoParams VideoParamsOf(const AVFrame& frame) {
    return {frame.width, frame.height, static_cast<AVPixelFormat>(frame.format)};
}

AudioParams AudioParamsOf(const AVFrame& frame) {
    return {frame.ch_layout.nb_channels, frame.sample_rate, static_cast<AVSampleFormat>(frame.format)};
}

int64_t AudioDurationMs(const AVFrame& frame) {
    return int64_t{frame.nb_samples} * 1000 / frame.sample_rate;
}

// An audio frame (pts in ms) that starts before positionMs and reaches past it keeps only
// its samples from positionMs on, so that the sound of a fragment starts without a hole.
// False when the frame has nothing at or after positionMs.
bool CutAudioFront(AVFrame* frame, int64_t positionMs) {
    if (frame->sample_rate <= 0 || frame->pts >= positionMs) return false;
    int64_t skip = av_rescale(positionMs - frame->pts, frame->sample_rate, 1000);
    if (skip >= frame->nb_samples) return false;
    const int kept = frame->nb_samples - static_cast<int>(skip);
    const auto format = static_cast<AVSampleFormat>(frame->format);
    FramePtr cut(av_frame_alloc());
    if (!cut || av_channel_layout_copy(&cut->ch_layout, &frame->ch_layout) < 0) return false;
    cut->format = frame->format;
    cut->sample_rate = frame->sample_rate;
    cut->nb_samples = kept;
    if (av_frame_get_buffer(cut.get(), 0) < 0 || av_frame_copy_props(cut.get(), frame) < 0) return false;
    av_samples_copy(cut->extended_data, frame->extended_data, 0, static_cast<int>(skip), kept,
                    frame->ch_layout.nb_channels, format);
    cut->pts = positionMs;
    av_frame_unref(frame);
    av_frame_move_ref(frame, cut.get());
    return true;
}

}  // namespace

FragmentReader::FragmentReader(const EditFragment& fragment)
    : fragment_(fragment.clone()),
      laneEnd_(int64_t{fragment.LaneTime} + fragment.Duration),
      fileEnd_(int64_t{fragment.FileTime} + fragment.Duration),
      offset_(int64_t{fragment.LaneTime} - fragment.FileTime),
      wantVideo_(fragment.EnableVideo != 0),
      wantAudio_(fragment.EnableAudio != 0),
      // A picture shows the same image at every file time, so its frames start at FileTime
      // even when a resize moved that before 0.
      picturePos_(fragment.FileTime) {}

FragmentReader::~FragmentReader() = default;

void FragmentReader::prepare() {
    if (fragment_->isPicture()) openPicture();
    else openFile();
}

void FragmentReader::openFile() {
    auto reader = std::make_unique<FFmpegReader>(fragment_->Video.VideoPath, nullptr);
    if (!reader->open(true)) {
        LogWarning("editor", "cannot open \"%s\"; its fragment is filled",
                   fragment_->Video.VideoPath.c_str());
        finished_ = true;
        return;
    }
    if (wantVideo_) videoStream_ = reader->findStream(AVMEDIA_TYPE_VIDEO);
    if (wantAudio_) {
        audioStream_ = reader->findStream(AVMEDIA_TYPE_AUDIO);
        if (const AVCodecContext* decoder = reader->decoder(audioStream_))
            sampleCount_ = int64_t{decoder->sample_rate} * fragment_->FileTime / 1000;
    }
    // A lane reads one kind: the demuxer skips the other streams, so that the sound lane
    // does not decode the pictures (nor the picture lane the sound) only to drop them.
    AVFormatContext* format = reader->formatContext();
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != videoStream_ && static_cast<int>(i) != audioStream_)
            format->streams[i]->discard = AVDISCARD_ALL;
    reader_ = std::move(reader);
    if (fragment_->FileTime <= 0) return;
    FramePtr first(reader_->seekTo(fragment_->FileTime));
    if (!first) return;
    // The frame starts exactly at FileTime (an audio frame is cut or led by silence), so
    // sound is placed by its sample position, which lands it exactly on LaneTime.
    if (first->sample_rate > 0) first->pts = AV_NOPTS_VALUE;
    deliver(std::move(first));
}

void FragmentReader::openPicture() {
    FFmpegReader reader(fragment_->Video.VideoPath, nullptr);
    if (!wantVideo_ || !reader.open(true)) {
        finished_ = true;
        return;
    }
    videoStream_ = reader.findStream(AVMEDIA_TYPE_VIDEO);
    FramePtr frame(av_frame_alloc());
    while (frame && videoStream_ >= 0) {
        int stream = reader.readFrame(frame.get());
        if (stream < 0) break;
        if (stream == videoStream_) {
            pictureFrame_ = std::move(frame);
            break;
        }
        av_frame_unref(frame.get());
    }
    if (!pictureFrame_) {
        LogWarning("editor", "cannot decode the picture \"%s\"", fragment_->Video.VideoPath.c_str());
        finished_ = true;
    }
}

AVFrame* FragmentReader::next() {
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (queue_.empty()) decodeMore();
    if (queue_.empty()) return nullptr;
    FramePtr frame = std::move(queue_.front());
    queue_.pop_front();
    return frame.release();
}

FramePtr FragmentReader::readSource(int* stream) {
    if (pictureFrame_) {
        FramePtr copy(av_frame_clone(pictureFrame_.get()));
        if (!copy) return nullptr;
        copy->pts = picturePos_;
        copy->pkt_duration = kPictureFrameMs;
        picturePos_ += kPictureFrameMs;
        *stream = videoStream_;
        return copy;
    }
    if (!reader_) return nullptr;
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    *stream = reader_->readFrame(frame.get());
    if (*stream < 0) return nullptr;
    return frame;
}

void FragmentReader::decodeMore() {
    // A frame that converts to nothing does not end the fragment: keep decoding.
    while (queue_.empty() && !finished_) {
        int stream = -1;
        FramePtr frame = readSource(&stream);
        if (!frame) {
            finished_ = true;
            break;
        }
        if (stream != videoStream_ && stream != audioStream_) continue;
        if (frame->pts == AV_NOPTS_VALUE) continue;
        if (frame->pts < fragment_->FileTime &&
            !(stream == audioStream_ && CutAudioFront(frame.get(), fragment_->FileTime)))
            continue;
        if (frame->pts > fileEnd_ && frame->pts != 0) {
            finished_ = true;
            break;
        }
        deliver(std::move(frame));
    }
}

void FragmentReader::deliver(FramePtr frame) {
    const bool audio = frame->sample_rate > 0;
    const bool video = !audio && frame->width > 0;
    if (!(audio && wantAudio_) && !(video && wantVideo_)) return;

    if (frame->pts != AV_NOPTS_VALUE) {
        frame->pts += offset_;
    } else if (audio) {
        frame->pts = av_rescale(sampleCount_, 1000, frame->sample_rate) + offset_;
        sampleCount_ += frame->nb_samples;
    } else {
        return;  // a picture without time cannot be placed
    }
    if (audio)
        frame->pkt_duration = AudioDurationMs(*frame);
    else if (!pictureFrame_)
        frame->pkt_duration = av_rescale_q(frame->pkt_duration, reader_->timeBase(videoStream_), kMillisecond);

    if (frame->pts >= laneEnd_) {
        finished_ = true;
        return;
    }
    if (frame->pts + frame->pkt_duration > laneEnd_) {
        frame->pkt_duration = laneEnd_ - frame->pts;
        if (audio) {
            frame->nb_samples = static_cast<int>(frame->sample_rate * frame->pkt_duration / 1000);
            if (frame->nb_samples <= 0) return;
        }
    }
    if (audio) convertAudio(std::move(frame));
    else convertVideo(std::move(frame));
}

void FragmentReader::convertVideo(FramePtr frame) {
    if (!videoFormat_ || SameVideo(VideoParamsOf(*frame), *videoFormat_)) {
        enqueue(std::move(frame));
        return;
    }
    // Every frame of a picture is the same image: convert it once.
    if (convertedPicture_) {
        FramePtr copy(av_frame_clone(convertedPicture_.get()));
        if (!copy) return;
        copy->pts = frame->pts;
        copy->pkt_duration = frame->pkt_duration;
        enqueue(std::move(copy));
        return;
    }
    const VideoParams input = VideoParamsOf(*frame);
    if (!scaler_ || !SameVideo(scaler_->input(), input)) {
        scaler_ = std::make_unique<VideoScaler>(input, *videoFormat_);
        if (!scaler_->ready()) {
            LogError("editor", "cannot scale \"%s\": %s", fragment_->Video.VideoPath.c_str(),
                     scaler_->errorText().c_str());
            scaler_.reset();
            finished_ = true;
            return;
        }
    }
    if (!scaler_->pushFrame(frame.get())) return;
    for (;;) {
        FramePtr out(av_frame_alloc());
        if (!out || !scaler_->pullFrame(out.get())) break;
        out->pts = frame->pts;
        out->pkt_duration = frame->pkt_duration;
        if (pictureFrame_) convertedPicture_.reset(av_frame_clone(out.get()));
        enqueue(std::move(out));
    }
}

void FragmentReader::convertAudio(FramePtr frame) {
    if (!audioFormat_ || SameAudio(AudioParamsOf(*frame), *audioFormat_)) {
        enqueue(std::move(frame));
        return;
    }
    const AudioParams input = AudioParamsOf(*frame);
    if (!resampler_ || !SameAudio(resampler_->input(), input)) {
        resampler_ = std::make_unique<AudioResampler>(input, *audioFormat_);
        if (!resampler_->ready()) {
            LogError("editor", "cannot resample \"%s\": %s", fragment_->Video.VideoPath.c_str(),
                     resampler_->errorText().c_str());
            resampler_.reset();
            finished_ = true;
            return;
        }
    }
    if (!resampler_->pushFrame(frame.get())) return;
    for (;;) {
        FramePtr out(av_frame_alloc());
        if (!out || !resampler_->pullFrame(out.get())) break;
        // The span the input covered: the resampler's own delay must not shift positions.
        out->pts = frame->pts;
        out->pkt_duration = frame->pkt_duration;
        enqueue(std::move(out));
    }
}
