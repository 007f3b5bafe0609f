/*
 * Drives one playback. play() flattens the snapshot into a picture lane and a sound lane, and
 * gives each its own LaneReader and detached pump thread. Each pump hands frames to the receiver
 * through deliver(), under the lock for its kind. stop() detaches the receiver and hands the
 * editor to the release registry. canRelease turns true once both running flags have dropped.
 */
#include "editor/MediaEditor.h"

#include <algorithm>
#include <thread>

#include "editor/LaneReader.h"
#include "media/FFmpegPtr.h"
#include "platform/ThreadName.h"

MediaEditor::MediaEditor(const EditInfo& timeline) : snapshot_(timeline.clone()) {}

MediaEditor::~MediaEditor() {
    if (!stopRequested && receiver_) receiver_->onPlayFinished();
}

void MediaEditor::setReceiver(FrameReceiver* receiver) {
    // Holding both locks waits out any delivery in progress, so once this returns neither pump
    // calls the old receiver.
    std::scoped_lock lock(audioLock_, videoLock_);
    receiver_ = receiver;
}

void MediaEditor::stop() {
    setReceiver(nullptr);
    stopRequested = true;
    ReleaseRegistry::instance().release(this);
}

void MediaEditor::play(int startMs) {
    if (played_) return;
    played_ = true;
    std::unique_ptr<MediaLane> videoLane = snapshot_->flattenLanes(1, 0, startMs);
    std::unique_ptr<MediaLane> audioLane = snapshot_->flattenLanes(0, 1, startMs);
    // Both lanes are filled to the later of the two ends, so the shorter one is padded with black
    // or silence.
    const int end = static_cast<int>(std::max(videoLane->end(), audioLane->end()));

    auto* videoReader = new LaneReader(std::move(videoLane), startMs);
    auto* audioReader = new LaneReader(std::move(audioLane), startMs);
    if (videoFormat_) videoReader->setVideoFormat(*videoFormat_);
    if (audioFormat_) audioReader->setAudioFormat(*audioFormat_);
    videoReader->setEndTime(end);
    audioReader->setEndTime(end);
    videoReader->startPreparing();
    audioReader->startPreparing();

    // Set before the threads start, so canRelease cannot report both pumps finished before they
    // have run.
    videoPumpRunning_ = true;
    audioPumpRunning_ = true;
    std::thread([this, videoReader] {
        SetCurrentThreadName("edit/pumpvideo");
        pump(videoReader, videoPumpRunning_);
    }).detach();
    std::thread([this, audioReader] {
        SetCurrentThreadName("edit/pumpaudio");
        pump(audioReader, audioPumpRunning_);
    }).detach();
}

// Pump thread.
void MediaEditor::pump(LaneReader* reader, std::atomic<bool>& running) {
    while (!stopRequested) {
        FramePtr frame(reader->readNext());
        // A null frame is the end of the lane; stopRequested ends the loop earlier.
        if (!frame) break;
        deliver(frame.get());
    }
    running = false;  // the last touch of this editor: the registry may delete it now
    // The reader is handed over like the editor: stopRequested is set and the registry deletes it
    // once its preparation thread has ended.
    RSObjectReleaser()(reader);
}

// Pump thread.
void MediaEditor::deliver(AVFrame* frame) {
    // Sound is told apart by a positive sample_rate, the mark LaneReader gives its sound frames.
    if (frame->sample_rate > 0) {
        std::lock_guard lock(audioLock_);
        if (receiver_) receiver_->onAudioFrame(frame);
    } else {
        std::lock_guard lock(videoLock_);
        if (receiver_) receiver_->onVideoFrame(frame);
    }
}
