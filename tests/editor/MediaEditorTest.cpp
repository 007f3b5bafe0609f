/*
 * Plays an edit timeline through MediaEditor into a receiver that counts and checks frames, and
 * checks that playback starts at the requested time and that stop cuts delivery off. Each test
 * builds a timeline with the fixture's helpers, starts the editor through StartPlaying, and waits
 * on the receiver's condition variable. It then stops the editor and waits for the release
 * registry to report nothing pending, since the tests never delete the editor themselves. The
 * receiver is called from the video and audio pump threads at once, so its counters sit behind one
 * mutex.
 */
#include "editor/MediaEditor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/editor/EngineFixture.h"

namespace {

using namespace std::chrono_literals;

// Counts what arrives, from both pump threads.
class CountingReceiver : public FrameReceiver {
public:
    explicit CountingReceiver(std::chrono::milliseconds delay = 0ms) : delay_(delay) {}

    void onVideoFrame(AVFrame* frame) override { take(frame, videoEnd_, videoFrames_); }
    void onAudioFrame(AVFrame* frame) override { take(frame, audioEnd_, audioFrames_); }
    void onPlayFinished() override { finished_ = true; }

    // Waits until both kinds have reached endMs.
    bool waitForBoth(int64_t endMs) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return videoEnd_ >= endMs && audioEnd_ >= endMs; });
    }
    bool waitForFrames(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return videoFrames_ + audioFrames_ >= count; });
    }
    int frames() {
        std::lock_guard lock(mutex_);
        return videoFrames_ + audioFrames_;
    }
    int videoFrames() {
        std::lock_guard lock(mutex_);
        return videoFrames_;
    }
    int audioFrames() {
        std::lock_guard lock(mutex_);
        return audioFrames_;
    }
    bool wrongFormat() {
        std::lock_guard lock(mutex_);
        return wrongFormat_;
    }
    bool finished() const { return finished_; }

private:
    // Sleeps before taking the lock, so a slow receiver holds up only the pump that called it. A
    // frame with a sample rate counts as sound. The check on &end catches a sound frame passed to
    // onVideoFrame, or the reverse, since each callback passes its own end field.
    void take(AVFrame* frame, int64_t& end, int& count) {
        std::this_thread::sleep_for(delay_);
        std::lock_guard lock(mutex_);
        bool audio = frame->sample_rate > 0;
        if (audio ? frame->format != kTestAudio.sampleFormat || frame->ch_layout.nb_channels != 2
                  : frame->width != kTestVideo.width || frame->height != kTestVideo.height)
            wrongFormat_ = true;
        if (audio != (&end == &audioEnd_)) wrongFormat_ = true;  // delivered as the other kind
        // The end of the frame's span, which waitForBoth compares with a time in milliseconds.
        end = frame->pts + frame->pkt_duration;
        ++count;
        changed_.notify_all();
    }

    const std::chrono::milliseconds delay_;
    std::mutex mutex_;  // protects the fields below
    std::condition_variable changed_;
    int64_t videoEnd_ = 0;
    int64_t audioEnd_ = 0;
    int videoFrames_ = 0;
    int audioFrames_ = 0;
    bool wrongFormat_ = false;
    // Atomic rather than guarded by mutex_, because onPlayFinished writes it without taking the
    // lock.
    std::atomic<bool> finished_{false};
};

MediaEditor* StartPlaying(const EditInfo& timeline, FrameReceiver* receiver, int startMs) {
    auto* editor = new MediaEditor(timeline);
    editor->setVideoFormat(kTestVideo);
    editor->setAudioFormat(kTestAudio);
    editor->setReceiver(receiver);
    editor->play(startMs);
    return editor;
}

// The registry deletes the editor and its readers once their threads have ended.
bool WaitUntilReleased() {
    // Polls up to 500 times at 10 ms, about 5 s, before giving up.
    for (int i = 0; i < 500 && ReleaseRegistry::instance().pendingCount() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    return ReleaseRegistry::instance().pendingCount() == 0;
}

}  // namespace

TEST(MediaEditor, DeliversBothKindsFromTheStartTime) {
    EditInfo timeline = TimelineOf(FileInfo(MakeClip("clip.mp4", 2), 2000), 0, 0, 2000);
    CountingReceiver receiver;
    MediaEditor* editor = StartPlaying(timeline, &receiver, 1000);
    ASSERT_TRUE(receiver.waitForBoth(2000));
    editor->stop();
    // The span from 1000 ms to 2000 ms must arrive as exactly 25 pictures, none missing or
    // repeated.
    EXPECT_EQ(receiver.videoFrames(), 25);
    EXPECT_GT(receiver.audioFrames(), 0);
    EXPECT_FALSE(receiver.wrongFormat());
    EXPECT_TRUE(WaitUntilReleased());
    EXPECT_FALSE(receiver.finished()) << "a stopped editor does not report the end";
}

TEST(MediaEditor, StopClearsTheReceiverWhilePlaying) {
    EditInfo timeline = TimelineOf(PictureInfo(MakePicture("still.png", "green", "64x48")), 0, 0, 60000);
    // The 5 ms delay keeps a frame in delivery while stop runs, so the count check below catches
    // any frame handed over after stop returns.
    CountingReceiver receiver(5ms);
    MediaEditor* editor = StartPlaying(timeline, &receiver, 0);
    ASSERT_TRUE(receiver.waitForFrames(10));
    editor->stop();
    const int delivered = receiver.frames();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(receiver.frames(), delivered) << "a frame arrived after stop";
    EXPECT_TRUE(WaitUntilReleased()) << "the pumps did not end";
}
