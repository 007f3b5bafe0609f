#pragma once
// Writes decoded frames into an MP4 file with at most one H.264 and one AAC stream. The file
// is written under a temporary name beside the final one and renamed into place by a
// successful close(), so an unfinished or failed file never carries the name the user chose
// and never replaces a file of that name. A finished file has its index before its media
// data, so that browsers play it while it downloads.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/rational.h>
}

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"

class OutputFile;

// Why a writer stopped writing.
enum class WriteError {
    kNone = 0,        // all written so far
    kCannotCreate,    // the temporary file could not be made (folder missing, read-only)
    kDiskFull,        // no space left on the device
    kFileTooLarge,    // the file reached a size limit of the system
    kWriteFailed,     // any other write error of the file
    kEncoderFailed,   // an encoder or the muxer refused the data
};

// Removes the regular copies ("<temp>.part", ...) that a close cut short by a crash left
// beside a fragmented file; copies still being written are left alone.
void RemoveUnfinishedCopies(const std::string& tempPath);

// How the H.264 encoder spends time and bits. Every level keeps a group of 120 pictures and
// quantisers 12 to 62.
struct VideoEncoderSettings {
    std::string preset;
    std::string profile;
    double crf = 18;
    // "zerolatency": each picture comes back encoded before the next is taken, at the cost
    // of look-ahead, B pictures, frame threads and macroblock-tree rate control. Live
    // recording needs it; a file nobody watches before it is finished does not.
    bool lowLatency = true;
    // B pictures in a row at most; -1 leaves it to the preset. Screen recordings stand still
    // for long stretches, which long runs of B pictures carry for almost nothing.
    int bFrames = -1;
    // Further encoder options by name, set last (benchmarks compare other settings, or make
    // a lossless reference with these).
    std::vector<std::pair<std::string, std::string>> options;
};

// Used by one thread at a time: construct, setVideo and/or setAudio, open, any interleaving
// of writeVideo and writeAudio, close. The encoders may run threads of their own.
class Mp4Writer {
public:
    // quality: 0 fastest, for live recording; 1 between; 2 best, for generation. Any other
    // value behaves as 0. No I/O here.
    Mp4Writer(std::string outputPath, int quality);
    // The settings of a quality level, chosen by measurement on screen recordings with
    // motion (bench/generation prints the figures).
    static VideoEncoderSettings SettingsFor(int quality);
    // Frees everything; without close() the file stays under tempPath().
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Before open: a video stream of this size (always encoded as YUV 4:2:0).
    void setVideo(const VideoParams& video);
    // Before open: an audio stream in this format (AAC takes planar float), bitRate in bit/s.
    void setAudio(const AudioParams& audio, int bitRate);
    // Before open: the picture rate. Pictures given to writeVideoAt are then placed on its
    // regular grid (never two in one period), and the encoder spends its bits per picture
    // at this rate. Without it pictures keep their own times and bits go as at 24 fps.
    void setFrameRate(AVRational rate) { frameRate_ = rate; }
    // Before open: other settings than the quality's.
    void setVideoEncoderSettings(VideoEncoderSettings settings) { videoSettings_ = std::move(settings); }
    const VideoEncoderSettings& videoEncoderSettings() const { return videoSettings_; }
    int quality() const { return quality_; }

    // Before open: a fragmented file (a fragment at least every second, each put on the
    // disk as it completes), so that what was written stays playable after a crash, a
    // power cut or a full disk. close() turns it into a regular file (fragmented headers
    // carry no duration, which many players trust); should that fail, the fragmented file
    // is what takes the output path.
    void setFragmented(bool fragmented) { fragmented_ = fragmented; }

    // Creates the streams, encoders and the temporary file and writes the header. The
    // temporary name is claimed exclusively: when the usual one is taken (another writer,
    // a file left by a crash) a number is added.
    bool open();
    bool isOpen() const { return muxer_ != nullptr; }
    // The first error that stopped writing; once set, every write and close fails.
    WriteError error() const { return error_; }

    // Encodes one YUV 4:2:0 frame of the configured size with a timestamp in
    // videoTimeBase() units. A frame whose timestamp is negative or not above the last one
    // is dropped (true, nothing written): the muxer would refuse it and the file would end
    // there. False when the frame does not fit the stream or the encoder or muxer refuse.
    // The caller keeps the frame.
    bool writeVideo(AVFrame* frame, int64_t timestamp);
    // The same with the time in milliseconds, moved to the nearest point of the picture grid
    // when a frame rate was set. A positive pkt_duration (ms) says how long the picture
    // shows, which the file keeps for its last picture.
    bool writeVideoAt(AVFrame* frame, int64_t milliseconds);
    // Queues samples already in the audio format and encodes every complete encoder frame
    // (1024 samples for AAC); the rest waits for the next call and is encoded at close.
    // Sound is laid out sample after sample from 0. The caller keeps the frame.
    bool writeAudio(AVFrame* frame);

    // Encodes the last partial sound frame, drains both encoders, finishes the file and
    // renames it to the output path, replacing a file of that name. A fragmented file is
    // first copied, packet by packet, into a regular one beside it ("<temp>.part"), which
    // takes the output path; this reads and writes the whole file twice more.
    // False when the file stays under tempPath() (or was never opened): after a write
    // error the output path is left alone.
    bool close();
    // Ends the writer and removes the temporary file it created; the output path is never
    // touched. For work that was cancelled or failed.
    void discard();

    const std::string& outputPath() const { return outputPath_; }
    // The file being written; the usual temporary name until open() claims one.
    const std::string& tempPath() const { return tempPath_; }
    // The video stream's time base as the muxer settled it; valid while open.
    AVRational videoTimeBase() const;
    int64_t audioSamplesWritten() const { return audioSamplesWritten_; }

private:
    bool openStreams();
    bool addVideoStream();
    bool addAudioStream();
    bool openFile();
    bool createTempFile();
    bool finishFile();
    // Replaces the output path with a regular copy of the finished fragmented file and
    // removes the fragmented one; false, with both left as they were, when it cannot.
    bool moveRegularCopyIntoPlace();
    void release();
    void fail(WriteError error);
    void failWithErrno(int negativeErrno);
    static int writeToFile(void* opaque, uint8_t* data, int size);
    static int64_t seekInFile(void* opaque, int64_t offset, int whence);
    // Sends the frame (null: the end of the stream) and writes every packet the encoder
    // gives back, with the encoder's own timestamps (priming included) in the stream's
    // time base.
    bool encodeAndWrite(AVFrame* frame, AVCodecContext* encoder, AVPacket* packet, int streamIndex);
    // Encodes a picture at pts (encoder time base) lasting duration (0: unknown); a picture
    // not after the last one is dropped.
    bool placeVideo(AVFrame* frame, int64_t pts, int64_t duration);
    int64_t takeVideoDuration(int64_t pts);
    // Video packets go to the muxer one behind, so that the last can be made to end the
    // stream.
    bool holdVideo(AVPacket* packet);
    bool writeLastVideo();
    int audioFrameSize() const;
    // Encodes count samples of the FIFO; a short count is the last frame of the stream.
    bool encodeAudioChunk(int count);
    // The last partial sound frame and everything both encoders still hold.
    bool drainEncoders();

    std::string outputPath_;
    std::string tempPath_;
    std::unique_ptr<OutputFile> file_;  // open from open() to close()
    IoContextPtr io_;                  // writes into file_
    bool createdTempFile_ = false;     // tempPath_ is ours to remove
    bool fragmented_ = false;
    int64_t lastSyncUs_ = 0;           // when the fragmented file was last put on the disk
    WriteError error_ = WriteError::kNone;
    OutputContextPtr muxer_;
    std::optional<VideoParams> video_;
    CodecContextPtr videoEncoder_;
    PacketPtr videoPacket_;
    int videoStreamIndex_ = -1;
    std::optional<AVRational> frameRate_;
    int64_t lastVideoPts_ = INT64_MIN;  // the last picture time sent, encoder time base
    // Durations of the pictures sent and not yet back from the encoder, by time (encoder
    // time base); pictures come back out of order when B pictures are used.
    std::map<int64_t, int64_t> videoDurations_;
    VideoEncoderSettings videoSettings_;
    PacketPtr heldVideo_;        // the latest video packet, not yet written
    int64_t firstVideoDts_ = 0;  // stream time base; AV_NOPTS_VALUE before the first packet
    int64_t videoEnd_ = 0;       // the latest end of a picture written, stream time base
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
// True when path is a name open() may give the file written for outputPath: the usual
// temporary name or one of its numbered ones.
bool IsMp4TempPath(const std::string& path, const std::string& outputPath);
