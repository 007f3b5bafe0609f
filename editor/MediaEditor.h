#pragma once
// Plays a snapshot of a timeline: flattens it into one picture lane and one sound lane,
// reads each with a LaneReader and pushes the frames to a FrameReceiver from two pump
// threads ("edit/pumpvideo", "edit/pumpaudio"). One playback per editor.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "core/ReleaseRegistry.h"
#include "editor/FrameReceiver.h"
#include "media/MediaParams.h"
#include "store/EditInfo.h"

class LaneReader;

// Lifetime: the owner never deletes an editor; it calls stop(), after which no frame reaches
// the receiver, and the release registry deletes the editor once both pump threads have
// ended. Each pump thread releases its own LaneReader the same way.
class MediaEditor : public RSObject {
public:
    // Deep-copies the timeline, so that edits during playback do not race with the pumps.
    explicit MediaEditor(const EditInfo& timeline);
    // Tells the receiver onPlayFinished when the owner did not stop the editor first.
    ~MediaEditor() override;

    // Before play: the formats every frame is converted to.
    void setVideoFormat(const VideoParams& format) { videoFormat_ = format; }
    void setAudioFormat(const AudioParams& format) { audioFormat_ = format; }
    // Any thread, any time; null stops the deliveries. Takes both locks.
    void setReceiver(FrameReceiver* receiver);

    // Starts playing from startMs of the timeline. Only the first call does anything.
    void play(int startMs);
    // Owner: clears the receiver, asks the threads to stop and hands the editor to the
    // release registry. The pointer must not be used afterwards.
    void stop();

    bool canRelease() override { return !videoPumpRunning_ && !audioPumpRunning_; }

private:
    // Pump thread body: reads the lane to its end or until stopRequested.
    void pump(LaneReader* reader, std::atomic<bool>& running);
    void deliver(AVFrame* frame);

    std::unique_ptr<EditInfo> snapshot_;
    FrameReceiver* receiver_ = nullptr;  // guarded by both locks: set under both, read under one
    std::optional<VideoParams> videoFormat_;
    std::optional<AudioParams> audioFormat_;
    std::atomic<bool> videoPumpRunning_{false};
    std::atomic<bool> audioPumpRunning_{false};
    bool played_ = false;
    std::mutex videoLock_;  // guards calls into receiver_ with pictures
    std::mutex audioLock_;  // guards calls into receiver_ with sound; taken before videoLock_
};
