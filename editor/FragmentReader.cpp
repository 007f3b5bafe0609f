#include "editor/FragmentReader.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/Log.h"
#include "media/AudioResampler.h"
#include "media/FFmpegReader.h"
#include "media/FrameHelpers.h"
#include "media/VideoScaler.h"

namespace {

// Millisecond timestamps put contiguous sound up to about a millisecond off its sample
// count; only a larger difference is a hole or an overlap.
constexpr int kSoundToleranceMs = 2;
// A long hole is filled a piece at a time, so that it never sits in memory whole.
constexpr int kSilencePieceMs = 100;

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

// Keeps the samples of an audio frame from `count` on. False when nothing is left.
bool DropFront(AVFrame* frame, int64_t count) {
    if (count >= frame->nb_samples) return false;
    const int skip = static_cast<int>(count);
    const int kept = frame->nb_samples - skip;
    FramePtr cut(av_frame_alloc());
    if (!cut || av_channel_layout_copy(&cut->ch_layout, &frame->ch_layout) < 0) return false;
    cut->format = frame->format;
    cut->sample_rate = frame->sample_rate;
    cut->nb_samples = kept;
    if (av_frame_get_buffer(cut.get(), 0) < 0 || av_frame_copy_props(cut.get(), frame) < 0) return false;
    av_samples_copy(cut->extended_data, frame->extended_data, 0, skip, kept, frame->ch_layout.nb_channels,
                    static_cast<AVSampleFormat>(frame->format));
    av_frame_unref(frame);
    av_frame_move_ref(frame, cut.get());
    return true;
}

}  // namespace

int64_t FragmentReader::SampleAt(int64_t laneMs, int sampleRate) {
    return av_rescale_rnd(laneMs, sampleRate, 1000, AV_ROUND_DOWN);
}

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

void FragmentReader::failWith(const char* why) {
    LogError("editor", "cannot read \"%s\": %s", fragment_->Video.VideoPath.c_str(), why);
    failed_ = true;
    finished_ = true;
    heldPicture_.reset();
    queue_.clear();
}

void FragmentReader::openFile() {
    auto reader = std::make_unique<FFmpegReader>(fragment_->Video.VideoPath, nullptr);
    reader->setDecoderThreads(decoderThreads_);
    if (!reader->open(true)) return failWith("the file cannot be opened");
    if (wantVideo_) videoStream_ = reader->findStream(AVMEDIA_TYPE_VIDEO);
    if (wantAudio_) audioStream_ = reader->findStream(AVMEDIA_TYPE_AUDIO);
    for (int stream : {videoStream_, audioStream_})
        if (stream >= 0 && !reader->decoder(stream)) return failWith("no decoder for its streams");
    if (videoStream_ < 0 && audioStream_ < 0) {
        finished_ = true;  // nothing of what the lane wants: the lane fills the time
        return;
    }
    // Players count a file's time from its start time (MPEG-TS starts at 1.4 s, MP3 after
    // the encoder's priming): so does the timeline.
    AVFormatContext* format = reader->formatContext();
    if (format->start_time != AV_NOPTS_VALUE) fileStart_ = av_rescale(format->start_time, 1, 1000);
    // A lane reads one kind: the demuxer skips the other streams, so that the sound lane
    // does not decode the pictures (nor the picture lane the sound) only to drop them.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != videoStream_ && static_cast<int>(i) != audioStream_)
            format->streams[i]->discard = AVDISCARD_ALL;
    reader_ = std::move(reader);
    if (fragment_->FileTime <= 0) return;
    FramePtr first(reader_->seekTo(fragment_->FileTime + fileStart_));
    if (!first) return;
    // The frame starts exactly at FileTime (an audio frame is cut or led by silence).
    first->pts = fragment_->FileTime + fileStart_;
    const int stream = first->sample_rate > 0 ? audioStream_ : videoStream_;
    take(std::move(first), stream);
}

void FragmentReader::openPicture() {
    if (!wantVideo_) {
        finished_ = true;
        return;
    }
    FFmpegReader reader(fragment_->Video.VideoPath, nullptr);
    if (!reader.open(true)) return failWith("the picture cannot be opened");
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
    if (!pictureFrame_) failWith("the picture cannot be decoded");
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
        if (lateSound_) {
            fillHole();
            continue;
        }
        int stream = -1;
        FramePtr frame = readSource(&stream);
        if (!frame) {
            finish();
            break;
        }
        take(std::move(frame), stream);
    }
}

void FragmentReader::take(FramePtr frame, int stream) {
    const bool picture = stream == videoStream_ && frame->width > 0;
    const bool sound = stream == audioStream_ && frame->sample_rate > 0;
    if (!picture && !sound) return;
    gotFrame_ = true;
    if (frame->pts == AV_NOPTS_VALUE) {
        // Sound without time follows the sound before it; a picture cannot be placed.
        if (sound) takeSound(std::move(frame), AV_NOPTS_VALUE);
        return;
    }
    const int64_t fileMs = frame->pts - fileStart_;
    if (fileMs >= fileEnd_) {
        finish();
        return;
    }
    if (picture) takePicture(std::move(frame), fileMs + offset_);
    else takeSound(std::move(frame), fileMs);
}

void FragmentReader::takePicture(FramePtr frame, int64_t laneMs) {
    // The first picture shows from the fragment's start, even when the file's pictures
    // start a little later (B-frames without an edit list, sound-first recordings).
    laneMs = heldPicture_ ? std::max<int64_t>(laneMs, fragment_->LaneTime) : fragment_->LaneTime;
    FramePtr picture = convertPicture(std::move(frame));
    if (!picture) return;
    picture->pts = laneMs;
    if (heldPicture_) {
        if (laneMs <= heldPicture_->pts) {
            heldPicture_ = std::move(picture);  // of two pictures for one instant the later is shown
            return;
        }
        heldPicture_->pkt_duration = laneMs - heldPicture_->pts;
        enqueue(std::move(heldPicture_));
    }
    heldPicture_ = std::move(picture);
}

FramePtr FragmentReader::convertPicture(FramePtr frame) {
    if (!videoFormat_ || SameVideo(VideoParamsOf(*frame), *videoFormat_)) return frame;
    // Every frame of a picture is the same image: convert it once.
    if (convertedPicture_) return FramePtr(av_frame_clone(convertedPicture_.get()));
    const VideoParams input = VideoParamsOf(*frame);
    if (!scaler_ || !SameVideo(scaler_->input(), input)) {
        scaler_ = std::make_unique<VideoScaler>(input, *videoFormat_);
        if (!scaler_->ready()) {
            LogError("editor", "cannot scale \"%s\": %s", fragment_->Video.VideoPath.c_str(),
                     scaler_->errorText().c_str());
            scaler_.reset();
            return nullptr;
        }
    }
    FramePtr out(av_frame_alloc());
    if (!out || !scaler_->pushFrame(frame.get()) || !scaler_->pullFrame(out.get())) return nullptr;
    if (pictureFrame_) convertedPicture_.reset(av_frame_clone(out.get()));
    return out;
}

void FragmentReader::takeSound(FramePtr frame, int64_t fileMs) {
    const int rate = frame->sample_rate;
    const int64_t fileTime = fragment_->FileTime;
    if (fileMs == AV_NOPTS_VALUE) fileMs = fileTime + av_rescale(soundFed_, 1000, rate);
    // Input samples from FileTime: where this frame belongs, against what was laid down.
    const int64_t gap = av_rescale(fileMs - fileTime, rate, 1000) - soundFed_;
    const int64_t tolerance = int64_t{rate} * kSoundToleranceMs / 1000;
    if (gap > tolerance) {
        // A late start or a hole: silence up to the frame, never past the fragment's end.
        const int64_t room = av_rescale(fileEnd_ - fileTime, rate, 1000) - soundFed_;
        silenceDue_ = std::min(gap, room);
        lateSound_ = std::move(frame);
        fillHole();
        return;
    }
    if (gap < -tolerance && !DropFront(frame.get(), -gap)) return;  // all under sound laid down
    feedSound(std::move(frame));
}

void FragmentReader::fillHole() {
    const int rate = lateSound_->sample_rate;
    const int64_t piece = std::min<int64_t>(silenceDue_, int64_t{rate} * kSilencePieceMs / 1000);
    FramePtr silence(CreateSilentSamples(lateSound_->ch_layout.nb_channels, rate,
                                         static_cast<AVSampleFormat>(lateSound_->format), piece));
    silenceDue_ -= piece;
    // Without its silence the sound goes on at once rather than waiting for ever.
    const bool madeSilence = silence != nullptr;
    if (madeSilence) feedSound(std::move(silence));
    if (silenceDue_ <= 0 || !madeSilence) feedSound(std::move(lateSound_));
}

void FragmentReader::feedSound(FramePtr frame) {
    soundFed_ += frame->nb_samples;
    if (!audioFormat_ || SameAudio(AudioParamsOf(*frame), *audioFormat_)) {
        placeSound(std::move(frame));
        return;
    }
    const AudioParams input = AudioParamsOf(*frame);
    if (!resampler_ || !SameAudio(resampler_->input(), input)) {
        resampler_ = std::make_unique<AudioResampler>(input, *audioFormat_);
        if (!resampler_->ready()) {
            LogError("editor", "cannot resample \"%s\": %s", fragment_->Video.VideoPath.c_str(),
                     resampler_->errorText().c_str());
            resampler_.reset();
            return;
        }
    }
    if (resampler_->pushFrame(frame.get())) placeConverted();
}

void FragmentReader::placeConverted() {
    for (;;) {
        FramePtr out(av_frame_alloc());
        if (!out || !resampler_->pullFrame(out.get())) break;
        placeSound(std::move(out));
    }
}

void FragmentReader::placeSound(FramePtr frame) {
    // Converted sound follows on without gaps from the fragment's first sample; its end is
    // cut at the fragment's last.
    const int rate = frame->sample_rate;
    const int64_t first = SampleAt(fragment_->LaneTime, rate);
    const int64_t room = SampleAt(laneEnd_, rate) - first - soundPlaced_;
    if (room <= 0) return;
    frame->nb_samples = static_cast<int>(std::min<int64_t>(frame->nb_samples, room));
    const int64_t start = first + soundPlaced_;
    soundPlaced_ += frame->nb_samples;
    frame->pts = av_rescale(start, 1000, rate);
    frame->pkt_duration = av_rescale(start + frame->nb_samples, 1000, rate) - frame->pts;
    enqueue(std::move(frame));
}

void FragmentReader::finish() {
    if (finished_) return;
    finished_ = true;
    if (resampler_ && resampler_->pushFrame(nullptr)) placeConverted();  // its last samples
    if (heldPicture_) {
        heldPicture_->pkt_duration = std::max<int64_t>(laneEnd_ - heldPicture_->pts, 1);
        enqueue(std::move(heldPicture_));
    }
    // A file that opens but gives nothing at all from a stream the lane wants is unreadable.
    const bool wantedStream = videoStream_ >= 0 || audioStream_ >= 0;
    if (!gotFrame_ && wantedStream && fragment_->FileTime <= 0) failWith("nothing in it can be decoded");
}
