#include "media/Mp4Writer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <filesystem>
#include <system_error>
#include <utility>

#include "media/FrameHelpers.h"

namespace {

constexpr AVRational kMillisecond = {1, 1000};
constexpr AVRational kVideoEncoderTimeBase = {1, 24};
constexpr int kVideoGopFrames = 120;
constexpr int kVideoQMin = 12;
constexpr int kVideoQMax = 62;
constexpr double kVideoCrf = 18;

struct X264Choice {
    const char* preset;
    const char* profile;
};

X264Choice ChooseX264(int quality) {
    switch (quality) {
    case 1: return {"medium", "main"};
    case 2: return {"veryslow", "high"};
    default: return {"ultrafast", "baseline"};
    }
}

// RS string hash over the bytes taken as signed 8-bit values, unsigned 32-bit wrap-around.
uint32_t RsHash(const std::string& text) {
    uint32_t hash = 0;
    uint32_t multiplier = 63689;
    for (char c : text) {
        hash = hash * multiplier + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        multiplier *= 378551;
    }
    return hash;
}

}  // namespace

std::string Mp4TempPath(const std::string& outputPath) {
    size_t slash = outputPath.rfind('/');
    size_t dot = outputPath.rfind('.');
    if (dot != std::string::npos && slash != std::string::npos && dot < slash)
        dot = std::string::npos;  // a dot in a folder name is no extension
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t nameEnd = dot == std::string::npos ? outputPath.size() : dot;
    std::string baseName = outputPath.substr(nameStart, nameEnd - nameStart);
    std::string extension = dot == std::string::npos ? "" : outputPath.substr(dot);
    return outputPath.substr(0, nameStart) + std::to_string(RsHash(baseName)) + extension;
}

Mp4Writer::Mp4Writer(std::string outputPath, int quality)
    : outputPath_(std::move(outputPath)), tempPath_(Mp4TempPath(outputPath_)), quality_(quality) {}

Mp4Writer::~Mp4Writer() { release(); }

void Mp4Writer::setVideo(const VideoParams& video) { video_ = video; }

void Mp4Writer::setAudio(const AudioParams& audio, int bitRate) {
    audio_ = audio;
    audioBitRate_ = bitRate;
}

AVRational Mp4Writer::videoTimeBase() const {
    if (!muxer_ || videoStreamIndex_ < 0) return kMillisecond;
    return muxer_->streams[videoStreamIndex_]->time_base;
}

void Mp4Writer::release() {
    muxer_.reset();
    videoEncoder_.reset();
    videoPacket_.reset();
    audioEncoder_.reset();
    audioPacket_.reset();
    audioFifo_.reset();
    videoStreamIndex_ = audioStreamIndex_ = -1;
}

bool Mp4Writer::open() {
    if (muxer_) return true;
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, nullptr, nullptr, tempPath_.c_str()) < 0 || !context)
        return false;
    muxer_.reset(context);
    lastVideoTimestamp_ = INT64_MIN;
    audioSamplesWritten_ = 0;
    if (!openStreams() || !openFile()) {
        release();
        return false;
    }
    return true;
}

bool Mp4Writer::openStreams() {
    if (video_ && !addVideoStream()) return false;
    if (audio_ && !addAudioStream()) return false;
    return true;
}

bool Mp4Writer::addVideoStream() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    AVStream* stream = codec ? avformat_new_stream(muxer_.get(), nullptr) : nullptr;
    if (!stream) return false;
    stream->time_base = kMillisecond;
    stream->id = 1;
    videoEncoder_.reset(avcodec_alloc_context3(codec));
    if (!videoEncoder_) return false;
    AVCodecContext* encoder = videoEncoder_.get();
    encoder->width = video_->width;
    encoder->height = video_->height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = kVideoEncoderTimeBase;
    encoder->gop_size = kVideoGopFrames;
    encoder->qmin = kVideoQMin;
    encoder->qmax = kVideoQMax;
    X264Choice choice = ChooseX264(quality_);
    av_opt_set_double(encoder->priv_data, "crf", kVideoCrf, 0);
    av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
    av_opt_set(encoder->priv_data, "preset", choice.preset, 0);
    av_opt_set(encoder->priv_data, "profile", choice.profile, 0);
    if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (OpenCodec(encoder, codec, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(stream->codecpar, encoder) < 0) return false;
    videoPacket_.reset(av_packet_alloc());
    videoStreamIndex_ = stream->index;
    return videoPacket_ != nullptr;
}

bool Mp4Writer::addAudioStream() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVStream* stream = codec ? avformat_new_stream(muxer_.get(), nullptr) : nullptr;
    if (!stream || audio_->sampleRate <= 0 || audio_->channels <= 0) return false;
    stream->time_base = {1, audio_->sampleRate};
    stream->id = video_ ? 2 : 1;
    audioEncoder_.reset(avcodec_alloc_context3(codec));
    if (!audioEncoder_) return false;
    AVCodecContext* encoder = audioEncoder_.get();
    encoder->sample_fmt = audio_->sampleFormat;
    encoder->sample_rate = audio_->sampleRate;
    av_channel_layout_default(&encoder->ch_layout, audio_->channels);
    encoder->bit_rate = audioBitRate_;
    encoder->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    encoder->time_base = {1, audio_->sampleRate};
    if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (OpenCodec(encoder, codec, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(stream->codecpar, encoder) < 0) return false;
    audioPacket_.reset(av_packet_alloc());
    audioStreamIndex_ = stream->index;
    audioFifo_.reset(av_audio_fifo_alloc(audio_->sampleFormat, audio_->channels, 1));
    return audioPacket_ && audioFifo_;
}

bool Mp4Writer::openFile() {
    if (!(muxer_->oformat->flags & AVFMT_NOFILE) &&
        avio_open(&muxer_->pb, tempPath_.c_str(), AVIO_FLAG_WRITE) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Could not open output file '%s'", tempPath_.c_str());
        return false;
    }
    if (avformat_write_header(muxer_.get(), nullptr) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error occurred when opening output file\n");
        return false;
    }
    return true;
}

bool Mp4Writer::encodeAndWrite(AVPacket* packet, AVFrame* frame, int64_t timestamp,
                               int64_t duration, AVCodecContext* encoder, int streamIndex) {
    // Let the encoder choose frame types whatever the decoder said.
    int keyFrame = frame->key_frame;
    AVPictureType pictureType = frame->pict_type;
    frame->key_frame = 0;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    bool ok = avcodec_send_frame(encoder, frame) >= 0;
    while (ok) {
        av_packet_unref(packet);
        if (avcodec_receive_packet(encoder, packet) < 0) break;
        packet->pts = packet->dts = timestamp;
        packet->duration = duration;
        packet->stream_index = streamIndex;
        ok = av_interleaved_write_frame(muxer_.get(), packet) >= 0;
    }
    frame->key_frame = keyFrame;
    frame->pict_type = pictureType;
    return ok;
}

bool Mp4Writer::writeVideo(AVFrame* frame, int64_t timestamp) {
    if (!muxer_ || !videoEncoder_ || !frame) return false;
    if (frame->width != videoEncoder_->width || frame->height != videoEncoder_->height ||
        frame->format != AV_PIX_FMT_YUV420P)
        return false;
    if (timestamp < 0 || timestamp <= lastVideoTimestamp_) return true;
    // The muxer takes each picture's duration from the next one's time, except for the
    // last, which keeps the packet's own: without one it would fall outside the edit list
    // and never be shown. The interval since the previous picture is the best guess.
    int64_t duration = lastVideoTimestamp_ == INT64_MIN
                           ? av_rescale_q(1, kVideoEncoderTimeBase, videoTimeBase())
                           : timestamp - lastVideoTimestamp_;
    lastVideoTimestamp_ = timestamp;
    return encodeAndWrite(videoPacket_.get(), frame, timestamp, duration, videoEncoder_.get(),
                          videoStreamIndex_);
}

bool Mp4Writer::writeVideoAt(AVFrame* frame, int64_t milliseconds) {
    return writeVideo(frame, av_rescale_q(milliseconds, kMillisecond, videoTimeBase()));
}

bool Mp4Writer::writeAudio(AVFrame* frame) {
    if (!muxer_ || !audioEncoder_ || !frame) return false;
    if (frame->format != audio_->sampleFormat || frame->ch_layout.nb_channels != audio_->channels)
        return false;
    if (av_audio_fifo_write(audioFifo_.get(), reinterpret_cast<void**>(frame->extended_data),
                            frame->nb_samples) < frame->nb_samples)
        return false;
    AVCodecContext* encoder = audioEncoder_.get();
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    const AVRational sampleTime = {1, encoder->sample_rate};
    const AVRational streamTime = muxer_->streams[audioStreamIndex_]->time_base;
    bool ok = true;
    while (av_audio_fifo_size(audioFifo_.get()) >= frameSize) {
        FramePtr chunk(av_frame_alloc());
        if (!chunk) return false;
        chunk->nb_samples = frameSize;
        av_channel_layout_copy(&chunk->ch_layout, &encoder->ch_layout);
        chunk->format = encoder->sample_fmt;
        chunk->sample_rate = encoder->sample_rate;
        if (av_frame_get_buffer(chunk.get(), 0) < 0) return false;
        av_audio_fifo_read(audioFifo_.get(), reinterpret_cast<void**>(chunk->extended_data), frameSize);
        chunk->pts = audioSamplesWritten_;
        int64_t timestamp = av_rescale_q(audioSamplesWritten_, sampleTime, streamTime);
        int64_t duration = av_rescale_q(frameSize, sampleTime, streamTime);
        ok = encodeAndWrite(audioPacket_.get(), chunk.get(), timestamp, duration, encoder,
                            audioStreamIndex_) && ok;
        audioSamplesWritten_ += frameSize;
    }
    return ok;
}

bool Mp4Writer::close() {
    if (!muxer_) return false;
    bool written = av_write_trailer(muxer_.get()) >= 0;
    release();  // closes the file
    std::error_code error;
    std::filesystem::rename(tempPath_, outputPath_, error);  // replaces an existing file at once
    return written && !error;
}
