/*
 * Demuxes and decodes a media input into frames whose pts is in milliseconds. open creates the
 * demuxer context and, if asked, a decoder for each picture or sound stream. readFrame then pulls
 * packets, feeds each to its stream's decoder and returns the decoded frames with their stream
 * index. At the end of input it switches to drainFrame, which flushes the decoders in stream
 * order. seekTo and seekToKeyBefore move the demuxer and flush the decoders, while decodeOnly and
 * skipBeforeMs_ cut the work done per packet. The per-stream vectors filled by openDecoders are
 * indexed by stream and emptied by close.
 */
#include "media/FFmpegReader.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <climits>
#include <utility>

#include "media/FrameHelpers.h"
#include "media/FrameRotator.h"
#include "store/VideoInfo.h"

namespace {

// The time base of every pts this reader hands out.
constexpr AVRational kMillisecond = {1, 1000};
// Initial FIFO capacity in samples; av_audio_fifo_write enlarges the FIFO when a write needs more
// room.
constexpr int kAlignFifoSamples = 4000;

// Reads count samples from the FIFO into a freshly allocated buffer of frame, which takes
// the given format. False when the buffer cannot be had.
bool RefillAudioFrame(AVFrame* frame, AVAudioFifo* fifo, int count, int channels,
                      int sampleRate, AVSampleFormat format) {
    // Unreferencing drops the frame's old buffers while the FIFO still holds their samples. The
    // layout is reset to the default for the channel count.
    av_frame_unref(frame);
    frame->sample_rate = sampleRate;
    av_channel_layout_default(&frame->ch_layout, channels);
    frame->format = format;
    frame->nb_samples = count;
    if (av_frame_get_buffer(frame, 0) < 0) return false;
    // True only when all count samples were read back.
    return av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), count) == count;
}

// Whether the frame (pts in ms, duration in the stream's time base) ends after positionMs.
// Sound from a container without packet durations lasts as long as its samples.
bool EndsAfter(const AVFrame* frame, AVRational timeBase, int64_t positionMs) {
    // A frame without pts is never taken as the one at the position.
    if (frame->pts == AV_NOPTS_VALUE) return false;
    int64_t durationMs = av_rescale_q(frame->pkt_duration, timeBase, kMillisecond);
    if (frame->pkt_duration <= 0 && frame->sample_rate > 0)
        durationMs = av_rescale(frame->nb_samples, 1000, frame->sample_rate);
    int64_t endMs;
    // If pts plus duration overflows, the frame counts as ending after any position as long as its
    // duration is positive.
    if (__builtin_add_overflow(frame->pts, durationMs, &endMs)) return durationMs > 0;
    return endMs > positionMs;
}

// Samples between a frame's start and a later position.
int SamplesBetween(int64_t startMs, int64_t positionMs, int sampleRate) {
    int64_t gapMs;
    // A gap too large to subtract counts as INT_MAX samples, so draining empties the FIFO.
    if (__builtin_sub_overflow(positionMs, startMs, &gapMs)) return INT_MAX;
    // Example: a gap of 10 ms at 48000 Hz gives 480 samples. Rounding down keeps a fraction of a
    // sample's time before the position rather than cutting into it.
    return static_cast<int>(std::min<int64_t>(av_rescale_rnd(gapMs, sampleRate, 1000, AV_ROUND_DOWN), INT_MAX));
}

}  // namespace

// url_ keeps the name given here for messages and probeInfo. inputUrl_ is what open passes to the
// demuxer, and setInput may replace it.
FFmpegReader::FFmpegReader(std::string url, const AVInputFormat* inputFormat)
    : url_(url), inputUrl_(std::move(url)), inputFormat_(inputFormat) {}

FFmpegReader::~FFmpegReader() { close(); }

// Takes effect only at the next open; an open reader keeps its current demuxer.
void FFmpegReader::setInput(std::string url, const AVInputFormat* inputFormat) {
    inputUrl_ = std::move(url);
    inputFormat_ = inputFormat;
}

bool FFmpegReader::open(bool withDecoders) {
    // An open reader stays as it is, even when withDecoders differs from the first open.
    if (formatContext_) return true;
    AVFormatContext* context = nullptr;
    // The open call consumes the options it uses; whatever is left in the dictionary is freed here
    // without a report.
    AVDictionary* options = inputOptions();
    int result = avformat_open_input(&context, inputUrl_.c_str(), inputFormat_, &options);
    av_dict_free(&options);
    // A negative result from the open call needs no cleanup, because the framework has already
    // freed the context.
    if (result < 0) return false;  // the framework frees the context on failure
    InputContextPtr owned(context);
    // On a stream-info failure the owner closes the context and formatContext_ stays null.
    if (avformat_find_stream_info(context, nullptr) < 0) return false;
    formatContext_ = std::move(owned);
    // openDecoders fails only when the packet cannot be allocated; a stream without a usable
    // decoder just gets a null entry.
    if (withDecoders && !openDecoders()) {
        close();
        return false;
    }
    return true;
}

bool FFmpegReader::openDecoders() {
    // Each stream gets one entry in every per-stream vector, whether or not it has a decoder, so
    // all of them can be indexed by stream_index.
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i) {
        const AVStream* stream = formatContext_->streams[i];
        timeBases_.push_back(stream->time_base);
        rotations_.push_back(stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? DisplayRotation(stream) : 0);
        rotators_.emplace_back();
        // Subtitle decoders abort inside the frame-decoding calls, so only pictures and
        // sound get one; other streams are skipped like streams without a decoder.
        AVMediaType type = stream->codecpar->codec_type;
        bool decodable = type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
        const AVCodec* codec = decodable ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
        CodecContextPtr context(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (context && avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) context.reset();
        // With the packets' time base the decoder moves timestamps past the samples it
        // skips (encoder priming of MP3, Opus, AAC), so sound is not read early.
        if (context) context->pkt_timebase = stream->time_base;
        // Uses decoderThreads_ as it stands when the decoders are opened.
        if (context) context->thread_count = decoderThreads_;
        if (context && OpenCodec(context.get(), codec, nullptr) < 0) context.reset();
        decoders_.push_back(std::move(context));
    }
    // The packet is allocated last; when a reader is opened without decoders, packet_ stays null
    // and readFrame returns -1.
    packet_.reset(av_packet_alloc());
    return packet_ != nullptr;
}

void FFmpegReader::close() {
    decoders_.clear();  // avcodec_free_context closes an open decoder first
    timeBases_.clear();
    rotations_.clear();
    rotators_.clear();
    formatContext_.reset();
    packet_.reset();
    // Resets the read state, so a later open starts by reading a packet and not by draining.
    needPacket_ = true;
    currentDecoder_ = nullptr;
    currentStream_ = -1;
    drainStream_ = -1;
    onlyStream_ = -1;
}

AVCodecContext* FFmpegReader::decoder(int streamIndex) const {
    // Null for an index out of range and for a stream without a decoder.
    if (streamIndex < 0 || streamIndex >= static_cast<int>(decoders_.size())) return nullptr;
    return decoders_[streamIndex].get();
}

AVRational FFmpegReader::timeBase(int streamIndex) const {
    // {0, 1} for a stream out of range or for a reader opened without decoders.
    if (streamIndex < 0 || streamIndex >= static_cast<int>(timeBases_.size())) return {0, 1};
    return timeBases_[streamIndex];
}

// Returns the stream index of the decoded frame, or -1 when the reader has no decoders or every
// decoder is drained. needPacket_ carries over between calls: one packet may yield several frames,
// so the next call first asks the same decoder again.
int FFmpegReader::readFrame(AVFrame* frame) {
    if (!formatContext_ || !packet_) return -1;
    for (;;) {
        if (needPacket_) {
            if (av_read_frame(formatContext_.get(), packet_.get()) < 0) return drainFrame(frame);
            // Streams that appear after the open (some containers add them) have no decoder.
            AVCodecContext* target = decoder(packet_->stream_index);
            // Packets of streams without a decoder, or of streams other than onlyStream_, are
            // dropped unread.
            if (!target || (onlyStream_ >= 0 && packet_->stream_index != onlyStream_)) {
                av_packet_unref(packet_.get());
                continue;
            }
            currentStream_ = packet_->stream_index;
            currentDecoder_ = target;
            // The discard level is chosen again for each picture packet, so skipping stops as soon
            // as packets pass skipBeforeMs_.
            if (target->codec_type == AVMEDIA_TYPE_VIDEO) target->skip_frame = discardFor(*packet_);
            avcodec_send_packet(currentDecoder_, packet_.get());  // a refused packet is skipped
            av_packet_unref(packet_.get());
            needPacket_ = false;
        }
        if (avcodec_receive_frame(currentDecoder_, frame) == 0) break;
        // Any result other than a frame, EAGAIN or an error, means the current decoder needs the
        // next packet.
        needPacket_ = true;
    }
    return finishFrame(frame);
}

AVDiscard FFmpegReader::discardFor(const AVPacket& packet) const {
    // skipBeforeMs_ set to INT64_MIN turns skipping off, and so does a packet without pts.
    if (skipBeforeMs_ == INT64_MIN || packet.pts == AV_NOPTS_VALUE) return AVDISCARD_DEFAULT;
    // Example: in a 1/1000 time base, a packet at pts 900 with duration 40 ends at 940. With
    // skipBeforeMs_ at 1000 it gets AVDISCARD_NONREF, so only its reference frames are decoded. A
    // negative duration counts as zero.
    const int64_t end = packet.pts + std::max<int64_t>(packet.duration, 0);
    return av_rescale_q(end, timeBases_[packet.stream_index], kMillisecond) <= skipBeforeMs_ ? AVDISCARD_NONREF
                                                                                            : AVDISCARD_DEFAULT;
}

AVRational FFmpegReader::frameRate(int streamIndex) const {
    if (!formatContext_ || streamIndex < 0 || streamIndex >= static_cast<int>(formatContext_->nb_streams))
        return {0, 1};
    return av_guess_frame_rate(formatContext_.get(), formatContext_->streams[streamIndex], nullptr);
}

int FFmpegReader::rotation(int streamIndex) const {
    if (streamIndex < 0 || streamIndex >= static_cast<int>(rotations_.size())) return 0;
    return rotations_[streamIndex];
}

int FFmpegReader::finishFrame(AVFrame* frame) {
    // Containers that store only decoding times (AVI, some FLV) leave pts unset.
    if (frame->pts == AV_NOPTS_VALUE) frame->pts = frame->best_effort_timestamp;
    // A frame still without a pts after the fallback keeps AV_NOPTS_VALUE, which EndsAfter never
    // matches.
    if (frame->pts != AV_NOPTS_VALUE)
        frame->pts = av_rescale_q(frame->pts, timeBases_[currentStream_], kMillisecond);
    // Only pictures have a width above zero, so sound frames are never turned.
    if (frame->width > 0 && rotations_[currentStream_] != 0) turnUpright(frame);
    return currentStream_;
}

void FFmpegReader::turnUpright(AVFrame* frame) {
    const VideoParams input{frame->width, frame->height, static_cast<AVPixelFormat>(frame->format)};
    auto& rotator = rotators_[currentStream_];
    // Each stream keeps its own rotator, which is rebuilt only when the size or pixel format of
    // the frames changes.
    const bool fits = rotator && rotator->input().width == input.width &&
                      rotator->input().height == input.height && rotator->input().pixelFormat == input.pixelFormat;
    if (!fits) rotator = std::make_unique<FrameRotator>(input, rotations_[currentStream_]);
    if (!rotator->ready() || !rotator->rotate(frame)) rotator.reset();  // shown as stored
}

int FFmpegReader::drainFrame(AVFrame* frame) {
    // The first call after the end sends null to every decoder once. drainStream_ then walks the
    // streams in order and stays on a stream while it still yields frames, so all of stream 0's
    // buffered frames come before stream 1's.
    if (drainStream_ < 0) {
        for (auto& context : decoders_)
            if (context) avcodec_send_packet(context.get(), nullptr);
        drainStream_ = 0;
    }
    for (; drainStream_ < static_cast<int>(decoders_.size()); ++drainStream_) {
        AVCodecContext* context = decoders_[drainStream_].get();
        if (context && avcodec_receive_frame(context, frame) == 0) {
            currentStream_ = drainStream_;
            currentDecoder_ = context;
            return finishFrame(frame);
        }
    }
    // Stays -1 on later calls until a seek resets drainStream_.
    return -1;
}

AVFrame* FFmpegReader::seekTo(int64_t positionMs) {
    // Refuses negative positions and any position whose microsecond value would overflow.
    if (!formatContext_ || positionMs < 0 || positionMs > INT64_MAX / 1000) return nullptr;
    // With stream -1 the target is in microseconds, hence the factor 1000. BACKWARD lands on a
    // keyframe at or before the target, so frames are then decoded forward up to the position.
    if (av_seek_frame(formatContext_.get(), -1, positionMs * 1000, AVSEEK_FLAG_BACKWARD) < 0)
        return nullptr;
    // Frames buffered before the jump belong to the old position.
    for (auto& context : decoders_)
        if (context) avcodec_flush_buffers(context.get());
    needPacket_ = true;
    drainStream_ = -1;

    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    for (;;) {
        int stream = readFrame(frame.get());
        if (stream < 0) return nullptr;
        // Frames that end at or before the position are decoded and dropped. The first picture
        // that reaches past the position is returned with its pts set to the position, and a sound
        // frame is first trimmed or padded by alignAudio. The frame may come from any stream that
        // is not excluded, and the caller owns it.
        if (EndsAfter(frame.get(), timeBases_[stream], positionMs)) {
            if (frame->width > 0) {
                frame->pts = positionMs;
                return frame.release();
            }
            // When alignAudio fails, this sound frame is dropped and reading goes on.
            if (frame->sample_rate > 0 && alignAudio(frame.get(), positionMs))
                return frame.release();
        }
        av_frame_unref(frame.get());
    }
}

bool FFmpegReader::seekToKeyBefore(int64_t positionMs) {
    if (!formatContext_ || positionMs < 0 || positionMs > INT64_MAX / 1000) return false;
    // Makes the same jump as seekTo but decodes nothing; the next readFrame starts from the
    // keyframe.
    if (av_seek_frame(formatContext_.get(), -1, positionMs * 1000, AVSEEK_FLAG_BACKWARD) < 0) return false;
    for (auto& context : decoders_)
        if (context) avcodec_flush_buffers(context.get());
    needPacket_ = true;
    drainStream_ = -1;
    return true;
}

int64_t FFmpegReader::keyTimeBefore(int streamIndex, int64_t positionMs) const {
    if (!formatContext_ || streamIndex < 0 || streamIndex >= static_cast<int>(formatContext_->nb_streams)) return -1;
    AVStream* stream = formatContext_->streams[streamIndex];
    const int64_t timestamp = av_rescale_q(positionMs, kMillisecond, stream->time_base);
    // Reads only the stream's index, without any I/O; the result is -1 when the index has no entry
    // at or before the position.
    const int index = av_index_search_timestamp(stream, timestamp, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* entry = index >= 0 ? avformat_index_get_entry(stream, index) : nullptr;
    if (!entry) return -1;
    return av_rescale_q(entry->timestamp, stream->time_base, kMillisecond);
}

void FFmpegReader::decodeOnly(int streamIndex) {
    // onlyStream_ is set even before open, but the discard flags can only be set on an open
    // context; a value of -1 lets all streams through again.
    onlyStream_ = streamIndex;
    if (!formatContext_) return;
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i)
        formatContext_->streams[i]->discard =
            streamIndex < 0 || static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

bool FFmpegReader::alignAudio(AVFrame* frame, int64_t positionMs) const {
    if (frame->pts == positionMs) return true;
    const int channels = frame->ch_layout.nb_channels;
    const int sampleRate = frame->sample_rate;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    AudioFifoPtr fifo(av_audio_fifo_alloc(format, channels, kAlignFifoSamples));
    if (!fifo) return false;

    // The frame starts after the position, so silence fills the gap in front of it. The gap is the
    // difference in ms, for example 20 for pts 1020 at position 1000. When no silent frame comes
    // back, the frame is refilled without padding.
    if (frame->pts > positionMs) {
        FramePtr silence(CreateSilentFrame(channels, sampleRate, format, frame->pts - positionMs));
        if (silence && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(silence->extended_data),
                                           silence->nb_samples) < silence->nb_samples)
            return false;
        silence.reset();
        if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                                frame->nb_samples) < frame->nb_samples)
            return false;
        return RefillAudioFrame(frame, fifo.get(), av_audio_fifo_size(fifo.get()), channels,
                                sampleRate, format);
    }

    // Starts before the position: drop the samples in front of it.
    const int originalSamples = frame->nb_samples;
    if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                            originalSamples) < originalSamples)
        return false;
    av_audio_fifo_drain(fifo.get(), SamplesBetween(frame->pts, positionMs, sampleRate));
    int remaining = av_audio_fifo_size(fifo.get());
    // Made writable first, since the decoded buffer may be shared with other frames.
    if (remaining <= 0 || av_frame_make_writable(frame) < 0) return false;
    int read = av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                                  std::min(remaining, originalSamples));
    if (read <= 0) return false;
    frame->nb_samples = read;
    return true;
}

int FFmpegReader::findStream(AVMediaType mediaType) const {
    // Returns the first stream of the type, or -1 when there is none or the reader is not open.
    if (!formatContext_) return -1;
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i)
        if (formatContext_->streams[i]->codecpar->codec_type == mediaType) return static_cast<int>(i);
    return -1;
}

std::unique_ptr<VideoInfo> FFmpegReader::probeInfo() {
    const bool wasOpen = isOpen();  // a reader in use stays open
    // Opens without decoders, since only the stream counts and duration are needed.
    if (!open(false)) return nullptr;
    auto info = std::make_unique<VideoInfo>();
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i) {
        AVMediaType type = formatContext_->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO) ++info->VideoStreamNum;
        if (type == AVMEDIA_TYPE_AUDIO) ++info->AudioStreamNum;
    }
    int64_t durationUs = formatContext_->duration;
    if (durationUs != AV_NOPTS_VALUE && durationUs > 0)
        info->Duration = static_cast<int>(std::min<int64_t>((durationUs + 500) / 1000, INT_MAX));
    info->VideoPath = url_;
    if (!wasOpen) close();
    return info;
}
