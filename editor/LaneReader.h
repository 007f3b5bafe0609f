#pragma once
// Turns one flattened lane into a single stream of decoded frames in lane-time order, all in
// one target format, with the time between fragments filled by black frames or silence of
// at most 40 ms. Every frame that leaves it has pts and pkt_duration in ms of lane time;
// sound is told apart from pictures by a positive sample_rate. Sound is sample-exact: the
// lane's sound sample at time t is FragmentReader::SampleAt(t), whatever the fragments.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ReleaseRegistry.h"
#include "editor/FragmentReader.h"
#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"
#include "store/MediaLane.h"

// Files are opened ahead of reading on a preparation thread ("lane/prepare"), in lane
// order, at most kPrepareAhead fragments beyond the one being read: an open decoder holds
// its frame pool, and a lane may have hundreds of fragments. The object may only be
// deleted once that thread has ended: owners set stopRequested and hand it to
// ReleaseRegistry::release.
//
// Threads: the owner sets the formats and the end time and calls startPreparing; then one
// consumer thread calls readNext.
class LaneReader : public RSObject {
public:
    static constexpr int kMaxFillerMs = 40;
    static constexpr size_t kPrepareAhead = 2;

    // start: the lane time reading begins at. The end time defaults to the end of the lane.
    LaneReader(std::unique_ptr<MediaLane> lane, int start);
    ~LaneReader() override;

    // Before startPreparing: the target formats and the time up to which gaps are filled.
    void setVideoFormat(const VideoParams& format);
    void setAudioFormat(const AudioParams& format);
    void setEndTime(int endMs) { endTime_ = endMs; }
    // Before startPreparing: a fragment whose file cannot be read ends the lane (readNext
    // returns null and failedFile() names it) instead of being filled, as generation wants.
    void setStopOnUnreadable(bool stop) { stopOnUnreadable_ = stop; }
    int endTime() const { return static_cast<int>(endTime_); }
    // Before startPreparing: threads each clip's decoder may use (FFmpegReader); 1 unless set.
    void setDecoderThreads(int count);

    void startPreparing();
    // Consumer thread: the next frame (the caller owns it), or null at the end of the lane.
    AVFrame* readNext();
    // Consumer thread: the file that ended the lane early, or empty.
    const std::string& failedFile() const { return failedFile_; }

    bool canRelease() override { return !preparing_; }

private:
    // Preparation thread.
    void prepareAll(std::vector<FragmentReader*> readers);
    // A black or silent frame towards gapEnd, of the kind that is behind; null when the
    // positions have reached gapEnd (or no filler can be made).
    FramePtr makeFiller(int64_t gapEnd);
    // Silence from the sound reached so far towards gapEnd, sample-exact.
    FramePtr makeSilence(int64_t gapEnd);
    // Moves to the next fragment, in gap mode.
    void advance();
    void account(const AVFrame& frame);

    std::unique_ptr<MediaLane> lane_;
    std::vector<std::unique_ptr<FragmentReader>> readers_;  // one per fragment, lane order
    std::atomic<size_t> index_{0};     // the fragment being read; the preparation thread follows it
    FragmentReader* current_ = nullptr;
    const EditFragment* currentFragment_ = nullptr;  // null after the last fragment
    int64_t videoPos_;  // lane time reached by the pictures handed out
    int64_t audioPos_;  // lane time reached by the sound handed out
    int64_t audioSamples_ = 0;  // lane sound samples handed out, at the audio format's rate
    int64_t endTime_;
    bool inGap_ = true;
    std::atomic<bool> preparing_{false};
    const bool wantAudio_;
    const bool wantVideo_;
    bool stopOnUnreadable_ = false;
    std::string failedFile_;
    std::optional<VideoParams> videoFormat_;
    std::optional<AudioParams> audioFormat_;
};

// Deleter for RSObjects whose threads may outlive their owner: asks them to stop and lets
// the release registry delete them once they can be.
struct RSObjectReleaser {
    void operator()(RSObject* object) const {
        if (!object) return;
        object->stopRequested = true;
        ReleaseRegistry::instance().release(object);
    }
};
using LaneReaderPtr = std::unique_ptr<LaneReader, RSObjectReleaser>;
