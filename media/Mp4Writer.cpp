#include "media/Mp4Writer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/Log.h"
#include "media/FrameHelpers.h"
#include "media/Mp4Remux.h"
#include "platform/OutputFile.h"

namespace {

constexpr AVRational kMillisecond = {1, 1000};
// The picture rate the encoder spends its bits by when the caller sets none.
constexpr AVRational kDefaultFrameRate = {24, 1};
constexpr int kVideoGopFrames = 120;
constexpr int kVideoQMin = 12;
constexpr int kVideoQMax = 62;
constexpr int kIoBufferBytes = 1 << 16;
// A fragment every half second, so that a crash loses well under a second.
constexpr const char* kFragmentDurationUs = "500000";
// A fragment waits in memory until it is written: a detailed 4K screen fills this much in
// far less than half a second.
constexpr const char* kFragmentMostBytes = "8388608";
constexpr int64_t kSyncIntervalUs = 1000000;
// Temporary names tried before giving up: the usual one, then with -1 ... -99.
constexpr int kTempNameTries = 100;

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

bool IsMp4TempPath(const std::string& path, const std::string& outputPath) {
    const std::string usual = Mp4TempPath(outputPath);
    for (int number = 0; number < kTempNameTries; ++number)
        if (path == NumberedTempPath(usual, number)) return true;
    return false;
}

VideoEncoderSettings Mp4Writer::SettingsFor(int quality) {
    switch (quality) {
    case 1: return {"veryfast", "main", 18, false, 8, {}};
    case 2: return {"medium", "high", 18, false, 8, {}};
    default: return {"ultrafast", "baseline", 18, true, -1, {}};
    }
}

Mp4Writer::Mp4Writer(std::string outputPath, int quality)
    : outputPath_(std::move(outputPath)),
      tempPath_(Mp4TempPath(outputPath_)),
      videoSettings_(SettingsFor(quality)),
      quality_(quality) {}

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
    heldVideo_.reset();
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
    lastVideoPts_ = INT64_MIN;
    videoDurations_.clear();
    heldVideo_.reset();
    firstVideoDts_ = AV_NOPTS_VALUE;
    videoEnd_ = INT64_MIN;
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
    // On a picture grid the stream counts in its periods, so that every period is exact;
    // otherwise in milliseconds, the unit callers' times come in.
    const AVRational clock = frameRate_ ? av_inv_q(*frameRate_) : kMillisecond;
    stream->time_base = clock;
    stream->id = 1;
    videoEncoder_.reset(avcodec_alloc_context3(codec));
    if (!videoEncoder_) return false;
    AVCodecContext* encoder = videoEncoder_.get();
    encoder->width = video_->width;
    encoder->height = video_->height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = clock;
    // x264 weighs every picture as one period of this rate (the grid's ticks are periods).
    encoder->framerate = frameRate_.value_or(kDefaultFrameRate);
    encoder->gop_size = kVideoGopFrames;
    encoder->qmin = kVideoQMin;
    encoder->qmax = kVideoQMax;
    const VideoEncoderSettings& settings = videoSettings_;
    av_opt_set_double(encoder->priv_data, "crf", settings.crf, 0);
    if (settings.lowLatency) av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
    av_opt_set(encoder->priv_data, "preset", settings.preset.c_str(), 0);
    av_opt_set(encoder->priv_data, "profile", settings.profile.c_str(), 0);
    if (settings.bFrames >= 0) encoder->max_b_frames = settings.bFrames;
    for (const auto& [name, value] : settings.options) {
        if (av_opt_set(encoder, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Unknown video encoder option %s=%s\n", name.c_str(), value.c_str());
            return false;
        }
    }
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
    // The muxer reopens the file by this name to move the index to the front at the end;
    // it must be the file claimed, not the usual name another writer may hold.
    av_freep(&muxer_->url);
    muxer_->url = av_strdup(tempPath_.c_str());
    if (!muxer_->url) return false;
    AVDictionary* options = nullptr;
    if (!fragmented_) {
        // Index first, so that a browser plays the file while it is still arriving.
        av_dict_set(&options, "movflags", "+faststart", 0);
    } else {
        // The header waits for the first fragment (delay_moov), so that it can carry the edit
        // list that hides the sound encoder's priming; without it the muxer shifts the
        // first picture's time to make room for the priming, and the first period loses one.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
        av_dict_set(&options, "frag_duration", kFragmentDurationUs, 0);
        av_dict_set(&options, "frag_size", kFragmentMostBytes, 0);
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

bool Mp4Writer::encodeAndWrite(AVFrame* frame, AVCodecContext* encoder, AVPacket* packet,
                               int streamIndex) {
    // Let the encoder choose frame types whatever the decoder said.
    const int keyFrame = frame ? frame->key_frame : 0;
    const AVPictureType pictureType = frame ? frame->pict_type : AV_PICTURE_TYPE_NONE;
    if (frame) {
        frame->key_frame = 0;
        frame->pict_type = AV_PICTURE_TYPE_NONE;
    }
    const AVRational streamTime = muxer_->streams[streamIndex]->time_base;
    bool ok = avcodec_send_frame(encoder, frame) >= 0;
    while (ok) {
        av_packet_unref(packet);
        if (avcodec_receive_packet(encoder, packet) < 0) break;  // wants more, or drained
        if (streamIndex == videoStreamIndex_) packet->duration = takeVideoDuration(packet->pts);
        av_packet_rescale_ts(packet, encoder->time_base, streamTime);
        packet->stream_index = streamIndex;
        ok = streamIndex == videoStreamIndex_ ? holdVideo(packet) : av_interleaved_write_frame(muxer_.get(), packet) >= 0;
    }
    if (!ok) fail(WriteError::kEncoderFailed);  // a file error was already noted, more precisely
    if (frame) {
        frame->key_frame = keyFrame;
        frame->pict_type = pictureType;
    }
    return ok;
}

bool Mp4Writer::holdVideo(AVPacket* packet) {
    if (firstVideoDts_ == AV_NOPTS_VALUE) firstVideoDts_ = packet->dts;
    videoEnd_ = std::max(videoEnd_, packet->pts + packet->duration);
    bool ok = true;
    if (heldVideo_) ok = av_interleaved_write_frame(muxer_.get(), heldVideo_.get()) >= 0;
    else heldVideo_.reset(av_packet_alloc());
    if (!heldVideo_) return false;
    av_packet_move_ref(heldVideo_.get(), packet);
    return ok;
}

bool Mp4Writer::writeLastVideo() {
    if (!heldVideo_ || !heldVideo_->data) return true;
    // The file's last sample ends the stream, which B pictures would otherwise cut short: it
    // is seldom the picture shown last. The muxer counts the stream from the first decoding
    // time, which B pictures put before 0.
    AVPacket* last = heldVideo_.get();
    const int64_t delay = std::min<int64_t>(firstVideoDts_, 0);
    last->duration = std::max<int64_t>({last->duration, videoEnd_ + delay - last->dts, 1});
    const bool ok = av_interleaved_write_frame(muxer_.get(), last) >= 0;
    heldVideo_.reset();
    return ok;
}

int64_t Mp4Writer::takeVideoDuration(int64_t pts) {
    auto known = videoDurations_.find(pts);
    if (known == videoDurations_.end()) return 0;
    const int64_t duration = known->second;
    videoDurations_.erase(known);
    return duration;
}

bool Mp4Writer::writeVideo(AVFrame* frame, int64_t timestamp) {
    if (!videoEncoder_ || timestamp < 0) return placeVideo(frame, -1, 0);
    return placeVideo(frame, av_rescale_q(timestamp, videoTimeBase(), videoEncoder_->time_base), 0);
}

bool Mp4Writer::writeVideoAt(AVFrame* frame, int64_t milliseconds) {
    if (!videoEncoder_ || !frame || milliseconds < 0) return placeVideo(frame, -1, 0);
    const AVRational clock = videoEncoder_->time_base;
    const int64_t pts = av_rescale_q(milliseconds, kMillisecond, clock);  // nearest grid point
    int64_t duration = 0;
    if (frame->pkt_duration > 0 && frame->pkt_duration < INT64_MAX - milliseconds)
        duration = av_rescale_q(milliseconds + frame->pkt_duration, kMillisecond, clock) - pts;
    return placeVideo(frame, pts, duration);
}

bool Mp4Writer::placeVideo(AVFrame* frame, int64_t pts, int64_t duration) {
    if (!muxer_ || !videoEncoder_ || !frame || error_ != WriteError::kNone) return false;
    if (frame->width != videoEncoder_->width || frame->height != videoEncoder_->height ||
        frame->format != AV_PIX_FMT_YUV420P)
        return false;
    if (pts < 0 || pts <= lastVideoPts_) return true;
    // The muxer takes each picture's duration from the next one's time, except for the
    // last, which keeps the packet's own: without one it would fall outside the edit list
    // and never be shown. Without a duration from the caller the interval since the
    // previous picture is the best guess.
    if (duration <= 0) {
        duration = lastVideoPts_ == INT64_MIN
                       ? av_rescale_q(1, av_inv_q(videoEncoder_->framerate), videoEncoder_->time_base)
                       : pts - lastVideoPts_;
    }
    lastVideoPts_ = pts;
    videoDurations_.emplace(pts, std::max<int64_t>(duration, 1));
    const int64_t callerPts = frame->pts;
    frame->pts = pts;
    bool ok = encodeAndWrite(frame, videoEncoder_.get(), videoPacket_.get(), videoStreamIndex_);
    frame->pts = callerPts;
    return ok;
}

bool Mp4Writer::writeAudio(AVFrame* frame) {
    if (!muxer_ || !audioEncoder_ || !frame || error_ != WriteError::kNone) return false;
    if (frame->format != audio_->sampleFormat || frame->ch_layout.nb_channels != audio_->channels)
        return false;
    if (av_audio_fifo_write(audioFifo_.get(), reinterpret_cast<void**>(frame->extended_data),
                            frame->nb_samples) < frame->nb_samples)
        return false;
    const int frameSize = audioFrameSize();
    bool ok = true;
    while (ok && av_audio_fifo_size(audioFifo_.get()) >= frameSize) ok = encodeAudioChunk(frameSize);
    return ok;
}

int Mp4Writer::audioFrameSize() const {
    return audioEncoder_->frame_size > 0 ? audioEncoder_->frame_size : 1024;
}

bool Mp4Writer::encodeAudioChunk(int count) {
    AVCodecContext* encoder = audioEncoder_.get();
    FramePtr chunk(av_frame_alloc());
    if (!chunk) return false;
    chunk->nb_samples = count;
    av_channel_layout_copy(&chunk->ch_layout, &encoder->ch_layout);
    chunk->format = encoder->sample_fmt;
    chunk->sample_rate = encoder->sample_rate;
    if (av_frame_get_buffer(chunk.get(), 0) < 0) return false;
    const int read = av_audio_fifo_read(audioFifo_.get(), reinterpret_cast<void**>(chunk->extended_data), count);
    // The encoder pads a short last frame itself only when it says it can.
    if (read < count) av_samples_set_silence(chunk->extended_data, std::max(read, 0), count - std::max(read, 0),
                                             encoder->ch_layout.nb_channels, encoder->sample_fmt);
    chunk->pts = audioSamplesWritten_;  // encoder time base: one tick per sample
    audioSamplesWritten_ += count;
    return encodeAndWrite(chunk.get(), encoder, audioPacket_.get(), audioStreamIndex_);
}

bool Mp4Writer::drainEncoders() {
    bool ok = true;
    if (audioEncoder_) {
        const int rest = av_audio_fifo_size(audioFifo_.get());
        const bool takesShortFrame =
            audioEncoder_->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        if (rest > 0) ok = encodeAudioChunk(takesShortFrame ? rest : audioFrameSize());
        ok = ok && encodeAndWrite(nullptr, audioEncoder_.get(), audioPacket_.get(), audioStreamIndex_);
    }
    if (ok && videoEncoder_)
        ok = encodeAndWrite(nullptr, videoEncoder_.get(), videoPacket_.get(), videoStreamIndex_);
    if (ok && videoEncoder_) ok = writeLastVideo();
    if (!ok) fail(WriteError::kEncoderFailed);
    return ok;
}

namespace {

constexpr int kRemuxNameTries = 100;

// Names beside the fragmented file for its regular copy: "<temp>.part", "<temp>.part2", ...
std::string RemuxPath(const std::string& tempPath, int number) {
    return tempPath + ".part" + (number == 0 ? std::string() : std::to_string(number + 1));
}

}  // namespace

void RemoveUnfinishedCopies(const std::string& tempPath) {
    for (int number = 0; number < kRemuxNameTries; ++number) {
        const std::string copy = RemuxPath(tempPath, number);
        if (OutputFileExists(copy) && !OutputFileIsHeld(copy)) RemoveOutputFile(copy);
    }
}

bool Mp4Writer::close() {
    if (!muxer_) return false;
    if (error_ == WriteError::kNone) drainEncoders();  // a failure is noted in error_
    bool finished = finishFile();
    release();
    if (!finished) return false;
    // The fragmented file stays untouched until its regular copy is in place: a crash or a
    // failure on the way still leaves the whole recording.
    if (fragmented_ && moveRegularCopyIntoPlace()) return true;
    int result = RenameOutputFile(tempPath_, outputPath_);  // replaces an existing file at once
    if (result < 0) {
        failWithErrno(result);
        return false;
    }
    createdTempFile_ = false;
    return true;
}

bool Mp4Writer::moveRegularCopyIntoPlace() {
    OutputFile copy;
    std::string copyPath;
    int result = -EEXIST;
    for (int number = 0; number < kRemuxNameTries && result == -EEXIST; ++number) {
        copyPath = RemuxPath(tempPath_, number);
        result = copy.create(copyPath);
    }
    if (result == 0) {
        result = RemuxToRegularMp4(tempPath_, copy, copyPath);
        copy.close();
        if (result == 0) result = RenameOutputFile(copyPath, outputPath_);
        if (result < 0) RemoveOutputFile(copyPath);
    }
    if (result < 0) {
        char why[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, why, sizeof why);
        LogWarning("media", "%s stays fragmented: its regular copy failed (%s)", outputPath_.c_str(), why);
        return false;
    }
    RemoveOutputFile(tempPath_);
    createdTempFile_ = false;
    return true;
}

void Mp4Writer::discard() {
    release();
    if (createdTempFile_) RemoveOutputFile(tempPath_);
    createdTempFile_ = false;
}
