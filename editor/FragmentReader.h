#pragma once
// Reads one fragment of a flattened lane: decodes [FileTime, FileTime + Duration) of its
// file, moves the timestamps from file time to lane time, trims at the fragment's end and
// converts every frame to the lane's target format. A still picture becomes a sequence of
// identical 40 ms frames (25 per second); moving video keeps the file's own frame rate.
#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"
#include "store/EditFragment.h"

class AudioResampler;
class FFmpegReader;
class VideoScaler;

// Two threads use a FragmentReader, one after the other: the lane's preparation thread calls
// the setters, prepare() and markReady(); from then on only the consumer thread touches it
// (next()). The ready flag is the hand-over.
class FragmentReader {
public:
    static constexpr int kNotWanted = INT_MIN;  // stream index of a kind the lane does not want
    static constexpr int kPictureFrameMs = 40;

    explicit FragmentReader(const EditFragment& fragment);
    ~FragmentReader();
    FragmentReader(const FragmentReader&) = delete;
    FragmentReader& operator=(const FragmentReader&) = delete;

    // Target formats; set before reading starts.
    void setVideoFormat(const VideoParams& format) { videoFormat_ = format; }
    void setAudioFormat(const AudioParams& format) { audioFormat_ = format; }

    // Preparation thread: opens the file and seeks to FileTime, or decodes the picture. A
    // file that cannot be opened leaves a fragment without frames.
    void prepare();
    // Preparation thread: hands the reader to the consumer.
    void markReady() { ready_ = true; }

    // Consumer thread: the next converted frame, pts and pkt_duration in ms of lane time
    // (the caller owns it), or null once the fragment is exhausted. Waits, 10 ms per try,
    // until the reader is ready.
    AVFrame* next();

    const EditFragment& fragment() const { return *fragment_; }

private:
    void openFile();
    void openPicture();
    // Decodes until a converted frame is queued or the fragment ends.
    void decodeMore();
    // The next decoded frame of the file (or a copy of the picture) and its stream; null
    // at the end of the file.
    FramePtr readSource(int* stream);
    // Places a decoded frame on the lane, trims it at the fragment's end and converts it.
    void deliver(FramePtr frame);
    void convertVideo(FramePtr frame);
    void convertAudio(FramePtr frame);
    void enqueue(FramePtr frame) { queue_.push_back(std::move(frame)); }

    std::unique_ptr<EditFragment> fragment_;
    std::unique_ptr<FFmpegReader> reader_;
    int videoStream_ = kNotWanted;
    int audioStream_ = kNotWanted;
    const int64_t laneEnd_;  // LaneTime + Duration
    const int64_t fileEnd_;  // FileTime + Duration
    const int64_t offset_;   // LaneTime - FileTime: file time to lane time
    int64_t sampleCount_ = 0;  // sample position in the file, for audio without timestamp
    std::unique_ptr<VideoScaler> scaler_;
    std::unique_ptr<AudioResampler> resampler_;
    std::atomic<bool> ready_{false};
    const bool wantVideo_;
    const bool wantAudio_;
    std::optional<VideoParams> videoFormat_;
    std::optional<AudioParams> audioFormat_;
    FramePtr pictureFrame_;      // the decoded still picture
    FramePtr convertedPicture_;  // the picture in the target format, made once
    int64_t picturePos_;         // file time of the next repeated picture frame
    bool finished_ = false;      // no more frames will be queued
    std::deque<FramePtr> queue_;  // converted frames, lane time
};
