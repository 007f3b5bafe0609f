#pragma once
// The one way the program reads media: a file (video, audio or picture) or a capture
// device. Hands out decoded frames one at a time with timestamps in milliseconds.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>
#include <vector>

#include "media/FFmpegPtr.h"

struct VideoInfo;

// Used by one thread at a time. Owns its demuxer, decoders and packet, never the frames
// it fills or returns.
class FrameRotator;

class FFmpegReader {
public:
    // url goes unchanged to the demuxer (UTF-8 path or device URL); a null inputFormat
    // lets the framework probe the input. No I/O here.
    FFmpegReader(std::string url, const AVInputFormat* inputFormat);
    virtual ~FFmpegReader();
    FFmpegReader(const FFmpegReader&) = delete;
    FFmpegReader& operator=(const FFmpegReader&) = delete;

    // Opens and analyses the input and, when asked, one decoder per stream (null where
    // none can be opened). True at once if already open, even if opened without decoders.
    bool open(bool openDecoders);
    // Before open: threads each decoder may use (0: one per core and one more; frame
    // threads delay every picture by about that many, which suits reading a whole file
    // but not a still after a seek). 1 by default.
    void setDecoderThreads(int count) { decoderThreads_ = count; }
    // Back to the just-constructed state; safe when closed.
    void close();
    bool isOpen() const { return formatContext_ != nullptr; }

    // Fills the caller's frame with the next decoded frame of any stream with a decoder and
    // returns its stream index; pts is in milliseconds (the decoder's best guess when the
    // packets carry only decoding times; unset when there is none at all), pkt_duration stays in the stream's time base. Pictures of a stream shown
    // rotated come out upright (width and height swapped for a quarter turn). When the input ends, the frames
    // the decoders still hold come out (the last pictures of a file would be lost
    // otherwise); then -1, also on a read error.
    int readFrame(AVFrame* frame);

    // The first frame that covers positionMs, or null (seek failure, past the end). A video
    // frame gets pts = positionMs; an audio frame is cut or led by silence so that it starts
    // exactly there (a silence-led frame has no pts: the caller places it). Caller frees it.
    AVFrame* seekTo(int64_t positionMs);
    // Moves to the key picture at or before positionMs and empties the decoders; the next
    // readFrame decodes from there. False when the input cannot seek.
    bool seekToKeyBefore(int64_t positionMs);
    // The time (ms) of the stream's last key picture at or before positionMs, from the
    // container's index; -1 when the index does not say.
    int64_t keyTimeBefore(int streamIndex, int64_t positionMs) const;
    // Only that stream's packets are read and decoded from now on (-1: every stream); a
    // preview of pictures leaves the sound alone.
    void decodeOnly(int streamIndex);
    // Pictures that no other picture refers to and that end at or before positionMs are not
    // decoded from now on: on the way to a later picture they would never be shown. INT64_MIN
    // (the default) decodes every picture.
    void skipUnreferencedBefore(int64_t positionMs) { skipBeforeMs_ = positionMs; }

    // Index of the first stream of that media type, or -1.
    int findStream(AVMediaType mediaType) const;

    // Opens without decoders, describes the input (Duration to the nearest millisecond),
    // closes again (a reader that was open
    // stays open). Null when it cannot be opened. VideoPath is the url; IsPicture is left
    // 0 for the caller to decide.
    std::unique_ptr<VideoInfo> probeInfo();

    // The name the reader was made with, used in messages; a device reader opens the
    // input its name maps to (setInput) but keeps this name.
    const std::string& url() const { return url_; }
    const AVInputFormat* inputFormat() const { return inputFormat_; }
    AVFormatContext* formatContext() const { return formatContext_.get(); }
    // Null outside 0 .. stream count - 1 or where no decoder was opened.
    AVCodecContext* decoder(int streamIndex) const;
    // {0, 1} outside the opened streams.
    AVRational timeBase(int streamIndex) const;
    // The stream's picture rate as the framework guesses it; {0, 1} when unknown or not open.
    AVRational frameRate(int streamIndex) const;
    // Clockwise turn applied to the stream's pictures: 0, 90, 180 or 270.
    int rotation(int streamIndex) const;

protected:
    // For readers that work out their input in their own constructor body; url() stays.
    void setInput(std::string url, const AVInputFormat* inputFormat);
    // Options for the demuxer's open (a device's options); the reader frees them.
    virtual AVDictionary* inputOptions() const { return nullptr; }

private:
    bool openDecoders();
    // Converts the timestamp of a frame of currentStream_, turns a rotated picture upright
    // and returns that index.
    int finishFrame(AVFrame* frame);
    void turnUpright(AVFrame* frame);
    // After the last packet: the next frame the decoders still hold, or -1.
    int drainFrame(AVFrame* frame);
    // How much of the packet's picture the decoder may leave out (skipUnreferencedBefore).
    AVDiscard discardFor(const AVPacket& packet) const;
    // Makes an audio frame whose end lies after positionMs start exactly at positionMs.
    // False when the frame has nothing left at or after it.
    bool alignAudio(AVFrame* frame, int64_t positionMs) const;

    std::string url_;
    std::string inputUrl_;  // what the demuxer opens
    const AVInputFormat* inputFormat_ = nullptr;
    InputContextPtr formatContext_;
    std::vector<CodecContextPtr> decoders_;  // one per stream in index order, null entries allowed
    std::vector<AVRational> timeBases_;      // one per stream in index order
    std::vector<int> rotations_;             // one per stream in index order, degrees clockwise
    std::vector<std::unique_ptr<FrameRotator>> rotators_;  // made on the first rotated picture
    PacketPtr packet_;
    bool needPacket_ = true;  // the decoder last fed is empty: read a packet next
    AVCodecContext* currentDecoder_ = nullptr;
    int currentStream_ = -1;
    int drainStream_ = -1;  // decoder being emptied after the last packet; -1 while reading
    int onlyStream_ = -1;   // the one stream read (decodeOnly), -1: all
    int64_t skipBeforeMs_ = INT64_MIN;  // skipUnreferencedBefore
    int decoderThreads_ = 1;
};
