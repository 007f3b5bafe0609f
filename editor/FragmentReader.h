#pragma once
// Reads one fragment of a flattened lane: decodes [FileTime, FileTime + Duration) of its
// file, moves the timestamps from file time to lane time and converts every frame to the
// lane's target format. File time counts from the start of the file as players show it
// (the container's start time is time 0).
//
// Every fragment covers exactly its own span of the lane:
// - pictures: the first one shows from LaneTime, each until the next, the last until the
//   fragment's end (a file whose pictures end early holds its last one, never black);
//   a still picture becomes identical 40 ms frames (25 per second);
// - sound: laid out by its timestamps, sample-exact on the lane's sample grid: silence
//   fills a late start or a hole, overlapping sound is dropped, sound past the end is cut.
//   Sound that ends early leaves the rest to the lane's filler.
#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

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

    // The lane's sound sample at a lane time: every fragment and filler starts and ends on
    // these, so that sound never drifts across fragments.
    static int64_t SampleAt(int64_t laneMs, int sampleRate);

    // Target formats; set before reading starts.
    void setVideoFormat(const VideoParams& format) { videoFormat_ = format; }
    void setAudioFormat(const AudioParams& format) { audioFormat_ = format; }
    void setDecoderThreads(int count) { decoderThreads_ = count; }

    // Preparation thread: opens the file and seeks to FileTime, or decodes the picture.
    void prepare();
    // Preparation thread: hands the reader to the consumer.
    void markReady() { ready_ = true; }

    // Consumer thread: the next converted frame, pts and pkt_duration in ms of lane time
    // (the caller owns it), or null once the fragment is exhausted. Waits, 10 ms per try,
    // until the reader is ready.
    AVFrame* next();
    // Consumer thread, after next() returned null: the file could not be opened or decoded
    // (the fragment gave nothing of what the lane wants from it).
    bool failed() const { return failed_; }

    const EditFragment& fragment() const { return *fragment_; }

private:
    void openFile();
    void openPicture();
    // Stops the fragment for a file that cannot be read.
    void failWith(const char* why);
    // Decodes until a converted frame is queued or the fragment ends.
    void decodeMore();
    // The next decoded frame of the file (or a copy of the picture) and its stream; null
    // at the end of the file.
    FramePtr readSource(int* stream);
    // Sorts a decoded frame (pts in ms of the file's own clock) into the fragment.
    void take(FramePtr frame, int stream);
    void takePicture(FramePtr frame, int64_t laneMs);
    void takeSound(FramePtr frame, int64_t fileMs);
    // Feeds the next piece of silence of a hole, then the sound after it.
    void fillHole();
    // Converts sound (input samples counted from FileTime) and places what comes out.
    void feedSound(FramePtr frame);
    void placeSound(FramePtr frame);
    // Places everything the converter has ready.
    void placeConverted();
    // The fragment's end: the converter's last sound, the last picture held to the end.
    void finish();
    FramePtr convertPicture(FramePtr frame);
    void enqueue(FramePtr frame) { queue_.push_back(std::move(frame)); }

    std::unique_ptr<EditFragment> fragment_;
    std::unique_ptr<FFmpegReader> reader_;
    int videoStream_ = kNotWanted;
    int audioStream_ = kNotWanted;
    const int64_t laneEnd_;  // LaneTime + Duration
    const int64_t fileEnd_;  // FileTime + Duration
    const int64_t offset_;   // LaneTime - FileTime: file time to lane time
    int64_t fileStart_ = 0;  // the container's start time, ms of the file's own clock
    std::unique_ptr<VideoScaler> scaler_;
    std::unique_ptr<AudioResampler> resampler_;
    std::atomic<bool> ready_{false};
    bool failed_ = false;  // written before ready_, then read by the consumer
    const bool wantVideo_;
    const bool wantAudio_;
    std::optional<VideoParams> videoFormat_;
    std::optional<AudioParams> audioFormat_;
    int decoderThreads_ = 1;
    FramePtr pictureFrame_;      // the decoded still picture
    FramePtr convertedPicture_;  // the picture in the target format, made once
    int64_t picturePos_;         // file time of the next repeated picture frame
    FramePtr heldPicture_;       // the latest converted picture; its end is the next one's start
    bool gotFrame_ = false;      // a frame of a wanted stream was decoded
    int64_t soundFed_ = 0;       // input samples handed to the converter, counted from FileTime
    int64_t soundPlaced_ = 0;    // output samples queued, counted from the fragment's first
    FramePtr lateSound_;         // sound waiting for the silence before it
    int64_t silenceDue_ = 0;     // input samples of silence still to feed before lateSound_
    bool finished_ = false;      // no more frames will be queued
    std::deque<FramePtr> queue_;  // converted frames, lane time
};
