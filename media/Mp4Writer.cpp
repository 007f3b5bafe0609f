#include "media/Mp4Writer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

#include <cerrno>
#include <utility>

#include "media/FrameHelpers.h"
#include "platform/OutputFile.h"

namespace {

constexpr AVRational kMillisecond = {1, 1000};
constexpr AVRational kVideoEncoderTimeBase = {1, 24};
constexpr int kVideoGopFrames = 120;
constexpr int kVideoQMin = 12;
constexpr int kVideoQMax = 62;
constexpr double kVideoCrf = 18;
constexpr int kIoBufferBytes = 1 << 16;
// A fragment at least every second, so that a crash loses at most about that much.
constexpr const char* kFragmentDurationUs = "1000000";
constexpr int64_t kSyncIntervalUs = 1000000;
// Temporary names tried before giving up: the usual one, then with -1 ... -99.
constexpr int kTempNameTries = 100;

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

// The usual temporary name with "-<number>" before the extension.
std::string NumberedTempPath(const std::string& tempPath, int number) {
    if (number == 0) return tempPath;
    size_t slash = tempPath.rfind('/');
    size_t dot = tempPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = tempPath.size();
    return tempPath.substr(0, dot) + "-" + std::to_string(number) + tempPath.substr(dot);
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
    if (muxer_) muxer_->pb = nullptr;
    muxer_.reset();
    io_.reset();
    if (file_) file_->close();
    file_.reset();
    videoEncoder_.reset();
    videoPacket_.reset();
    audioEncoder_.reset();
    audioPacket_.reset();
    audioFifo_.reset();
    videoStreamIndex_ = audioStreamIndex_ = -1;
}

bool Mp4Writer::open() {
    if (muxer_) return true;
    error_ = WriteError::kNone;
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, nullptr, "mp4", tempPath_.c_str()) < 0 || !context) {
        fail(WriteError::kEncoderFailed);
        return false;
    }
    muxer_.reset(context);
    lastVideoTimestamp_ = INT64_MIN;
    audioSamplesWritten_ = 0;
    if (!openStreams()) {
        fail(WriteError::kEncoderFailed);
        release();
        return false;
    }
    if (!openFile()) {
        if (error_ == WriteError::kNone) fail(WriteError::kEncoderFailed);
        discard();
        return false;
    }
    return true;
}

void Mp4Writer::fail(WriteError error) {
    if (error_ == WriteError::kNone) error_ = error;
}

void Mp4Writer::failWithErrno(int negativeErrno) {
    switch (-negativeErrno) {
    case ENOSPC:
    case EDQUOT: fail(WriteError::kDiskFull); break;
    case EFBIG: fail(WriteError::kFileTooLarge); break;
    default: fail(WriteError::kWriteFailed); break;
    }
}

// The muxer's writes, on the writer's thread. A failed write is kept in error_ and returned
// to the muxer, which then refuses every later packet.
int Mp4Writer::writeToFile(void* opaque, uint8_t* data, int size) {
    auto* writer = static_cast<Mp4Writer*>(opaque);
    if (writer->error_ != WriteError::kNone) return AVERROR(EIO);
    int result = writer->file_->write(data, static_cast<size_t>(size));
    if (result < 0) {
        writer->failWithErrno(result);
        return AVERROR(-result);
    }
    if (writer->fragmented_) {
        // Fragments arrive whole; putting them on the disk about once a second bounds what a
        // power cut can take.
        const int64_t now = av_gettime_relative();
        if (now - writer->lastSyncUs_ >= kSyncIntervalUs) {
            writer->lastSyncUs_ = now;
            writer->file_->sync();
        }
    }
    return size;
}

int64_t Mp4Writer::seekInFile(void* opaque, int64_t offset, int whence) {
    auto* writer = static_cast<Mp4Writer*>(opaque);
    if (whence & AVSEEK_SIZE) return writer->file_->size();
    int64_t position = writer->file_->seek(offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(-position) : position;
}

bool Mp4Writer::createTempFile() {
    const std::string usual = Mp4TempPath(outputPath_);
    file_ = std::make_unique<OutputFile>();
    for (int number = 0; number < kTempNameTries; ++number) {
        const std::string candidate = NumberedTempPath(usual, number);
        int result = file_->create(candidate);
        if (result == -EEXIST) continue;
        if (result < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Could not open output file '%s'\n", candidate.c_str());
            failWithErrno(result);
            if (error_ == WriteError::kWriteFailed) error_ = WriteError::kCannotCreate;
            return false;
        }
        tempPath_ = candidate;
        createdTempFile_ = true;
        return true;
    }
    av_log(nullptr, AV_LOG_ERROR, "No free temporary name for '%s'\n", outputPath_.c_str());
    fail(WriteError::kCannotCreate);
    return false;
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
    if (!createTempFile()) return false;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) return false;
    io_.reset(avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &Mp4Writer::writeToFile,
                                 &Mp4Writer::seekInFile));
    if (!io_) {
        av_free(buffer);
        return false;
    }
    muxer_->pb = io_.get();
    muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    if (fragmented_) {
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        av_dict_set(&options, "frag_duration", kFragmentDurationUs, 0);
        muxer_->flush_packets = 1;  // each finished fragment goes to the file at once
        lastSyncUs_ = av_gettime_relative();
    }
    int result = avformat_write_header(muxer_.get(), &options);
    av_dict_free(&options);
    if (result < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error occurred when opening output file\n");
        return false;
    }
    return true;
}

// Trailer, last bytes and the descriptor's close, each of which can meet a full disk.
bool Mp4Writer::finishFile() {
    if (error_ == WriteError::kNone && av_write_trailer(muxer_.get()) < 0) fail(WriteError::kWriteFailed);
    if (error_ == WriteError::kNone) {
        avio_flush(io_.get());
        if (io_->error < 0) fail(WriteError::kWriteFailed);
    }
    if (error_ == WriteError::kNone) {
        int result = file_->sync();
        if (result == 0) result = file_->close();
        if (result < 0) failWithErrno(result);
    }
    return error_ == WriteError::kNone;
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
    if (!ok) fail(WriteError::kEncoderFailed);  // a file error was already noted, more precisely
    frame->key_frame = keyFrame;
    frame->pict_type = pictureType;
    return ok;
}

bool Mp4Writer::writeVideo(AVFrame* frame, int64_t timestamp) {
    if (!muxer_ || !videoEncoder_ || !frame || error_ != WriteError::kNone) return false;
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
    if (!muxer_ || !audioEncoder_ || !frame || error_ != WriteError::kNone) return false;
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
    bool finished = finishFile();
    release();
    if (!finished) return false;
    int result = RenameOutputFile(tempPath_, outputPath_);  // replaces an existing file at once
    if (result < 0) {
        failWithErrno(result);
        return false;
    }
    createdTempFile_ = false;
    return true;
}

void Mp4Writer::discard() {
    release();
    if (createdTempFile_) RemoveOutputFile(tempPath_);
    createdTempFile_ = false;
}
