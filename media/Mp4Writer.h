#pragma once
// Writes decoded frames into an MP4 file with at most one H.264 and one AAC stream. The file
// is written under a temporary name beside the final one and renamed into place by close(),
// so an unfinished file never carries the name the user chose.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/rational.h>
}

#include <optional>
#include <string>

#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"

// Used by one thread at a time: construct, setVideo and/or setAudio, open, any interleaving
// of writeVideo and writeAudio, close.
class Mp4Writer {
public:
    // quality: 0 live recording ("ultrafast", "baseline"), 1 "medium"/"main", 2 offline
    // generation ("veryslow", "high"); any other value behaves as 0. No I/O here.
    Mp4Writer(std::string outputPath, int quality);
    // Frees everything; without close() the file stays under tempPath().
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Before open: a video stream of this size (always encoded as YUV 4:2:0).
    void setVideo(const VideoParams& video);
    // Before open: an audio stream in this format (AAC takes planar float), bitRate in bit/s.
    void setAudio(const AudioParams& audio, int bitRate);

    // Creates the streams, encoders and the temporary file and writes the header.
    bool open();
    bool isOpen() const { return muxer_ != nullptr; }

    // Encodes one YUV 4:2:0 frame of the configured size with a timestamp in
    // videoTimeBase() units. A frame whose timestamp is negative or not above the last one
    // is dropped (true, nothing written): the muxer would refuse it and the file would end
    // there. False when the frame does not fit the stream or the encoder or muxer refuse.
    // The caller keeps the frame.
    bool writeVideo(AVFrame* frame, int64_t timestamp);
    // The same with the time in milliseconds.
    bool writeVideoAt(AVFrame* frame, int64_t milliseconds);
    // Queues samples already in the audio format and encodes every complete encoder frame
    // (1024 samples for AAC); the rest waits for the next call and is dropped at close.
    // The caller keeps the frame.
    bool writeAudio(AVFrame* frame);

    // Finishes the file and renames it to the output path, replacing a file of that name.
    // False when the file stays under tempPath() (or was never opened).
    bool close();

    const std::string& outputPath() const { return outputPath_; }
    const std::string& tempPath() const { return tempPath_; }
    // The video stream's time base as the muxer settled it; valid while open.
    AVRational videoTimeBase() const;
    int64_t audioSamplesWritten() const { return audioSamplesWritten_; }

private:
    bool openStreams();
    bool addVideoStream();
    bool addAudioStream();
    bool openFile();
    void release();
    // Every packet the frame releases gets the timestamp and duration (stream time base).
    bool encodeAndWrite(AVPacket* packet, AVFrame* frame, int64_t timestamp, int64_t duration,
                        AVCodecContext* encoder, int streamIndex);

    std::string outputPath_;
    std::string tempPath_;
    OutputContextPtr muxer_;
    std::optional<VideoParams> video_;
    CodecContextPtr videoEncoder_;
    PacketPtr videoPacket_;
    int videoStreamIndex_ = -1;
    int64_t lastVideoTimestamp_ = INT64_MIN;  // the last timestamp handed to the muxer
    std::optional<AudioParams> audio_;
    int audioBitRate_ = 0;  // bit/s
    CodecContextPtr audioEncoder_;
    PacketPtr audioPacket_;
    int audioStreamIndex_ = -1;
    int quality_;
    int64_t audioSamplesWritten_ = 0;  // timestamp of the next audio frame, 1/sample rate
    AudioFifoPtr audioFifo_;
};

// The file actually written for an output path: its folder, the RS hash of its base name
// as an unsigned decimal number, and its extension.
std::string Mp4TempPath(const std::string& outputPath);
