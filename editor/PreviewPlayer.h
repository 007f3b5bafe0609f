#pragma once
// The preview's playback engine: plays a timeline with a MediaEditor, queues its pictures
// and its sound (cut into 10 ms chunks), hands the sound to the process's AudioOutput and
// shows each picture once the sound has reached its timestamp: the sound is the master
// clock, pictures are never shown ahead of it and never dropped, at most one per chunk.
// Without a sound device the output's wall clock pulls the chunks instead, so the picture
// still moves.
//
// Still frames: with playback stopped, the picture under a cursor position is decoded on an
// updater thread. A request still decoding is finished and shown, then the newest one is
// decoded and those in between are dropped: a drag shows pictures at the pace they can be
// decoded, the latest position winning. The file stays open between requests with its
// decoder where it was: a position ahead in the same group of pictures is decoded forward
// instead of seeking back to the key picture, and the last pictures decoded are kept, so
// stepping back one picture or scrubbing slowly forward costs a picture or two, not a whole
// group. On the way to a picture, pictures that nothing refers to are not decoded.
//
// Threads: play, pause, stop and the still-frame requests on the owner's thread (the UI);
// the MediaEditor's two pump threads deliver frames; the sound output's thread pulls
// chunks; updater key 0 ("edit/preview") shows pictures, key 1 decodes still frames.
#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <mutex>
#include <optional>

#include "core/AsynUpdater.h"
#include "editor/AudioFrameGetter.h"
#include "editor/FrameReceiver.h"
#include "editor/PreviewDisplay.h"
#include "media/FFmpegPtr.h"
#include "media/FrameQueue.h"
#include "media/MediaParams.h"
#include "store/EditFragment.h"
#include "store/EditInfo.h"

class AudioOutput;
class FFmpegReader;
class MediaEditor;

class PreviewPlayer : public FrameReceiver, public AudioFrameGetter, public AsynUpdater<int> {
public:
    static constexpr int kVideoQueueFrames = 20;
    static constexpr int kProjectAudioFrames = 20;    // opened on a project
    static constexpr int kMediaFileAudioFrames = 100;  // opened on one media file
    static constexpr int kEndToleranceMs = 10;

    // Shares the process's AudioOutput and becomes its heard source.
    PreviewPlayer(PreviewDisplay* display, int audioQueueFrames);
    // Stops playback and every thread of its own, then gives the sound output back.
    ~PreviewPlayer() override;

    // Plays the timeline (copied) from startMs; pictures are made at viewFormat.
    void play(const EditInfo& timeline, int startMs, const VideoParams& viewFormat);
    void stop();
    void setPaused(bool paused) { paused_ = paused; }
    bool isPaused() const { return paused_; }
    // A MediaEditor is playing (paused or not).
    bool isPlaying() const;
    // Playback reached the end of its timeline (and paused itself).
    bool hasEnded() const { return ended_; }
    // The last chunk's end while playing, ms of the timeline.
    int positionMs() const { return position_; }

    // Stops playback and shows the picture at cursorMs: a picture file at once, a frame of
    // a media file from the still-frame updater, black (of viewFormat's size) on no fragment.
    void showStillFrame(const EditInfo& timeline, int cursorMs, const VideoParams& viewFormat);
    // The latest still frame asked for is still being decoded. Any thread.
    bool stillPending() const { return stillDone_ != stillStamp_; }

    // The sound output this player feeds.
    AudioOutput* audioOutput() const { return audioOutput_.get(); }

    // FrameReceiver (pump threads).
    void onVideoFrame(AVFrame* frame) override;
    void onAudioFrame(AVFrame* frame) override;
    void onPlayFinished() override {}
    // AudioFrameGetter (sound output thread).
    AVFrame* getAudioFrame() override;

protected:
    void update(int key) override;

private:
    void showDueFrame();
    void decodeStillFrame();
    // Updater 1: the picture of the file covering fileTimeMs, or null (given up for a newer
    // request, or unreadable).
    FramePtr decodeAt(const std::string& path, int64_t fileTimeMs, int64_t stamp);
    bool stillWanted(int64_t stamp) const;
    void clearQueues();
    void freeHeldFrame();

    PreviewDisplay* display_;
    std::shared_ptr<AudioOutput> audioOutput_;

    FrameQueue videoQueue_;
    FrameQueue audioQueue_;
    AudioFifoPtr rechunkFifo_;  // only the audio pump touches it

    std::mutex previewLock_;  // protects editor_ and the still request; taken before the editor's locks
    MediaEditor* editor_ = nullptr;
    std::optional<EditFragment> stillFragment_;
    int stillTime_ = 0;
    std::atomic<int64_t> stillStamp_{0};
    std::atomic<int64_t> stillDone_{0};  // the stamp of the last request finished (shown or given up)

    // Still-frame decoding, touched by updater 1 only: the open file and what it decoded last.
    struct StillSource;
    std::unique_ptr<StillSource> still_;

    std::mutex displayLock_;  // protects heldFrame_
    FramePtr heldFrame_;

    std::atomic<bool> paused_{false};
    std::atomic<bool> followCursor_{false};
    std::atomic<bool> discarding_{false};  // frames that arrive are dropped (stopping, destroying)
    std::atomic<bool> ended_{false};
    std::atomic<int64_t> audioClock_{INT64_MIN};
    std::atomic<int> position_{0};
    std::atomic<int64_t> durationMs_{0};
};
