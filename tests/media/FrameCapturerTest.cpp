/*
 * Tests FrameCapturer, which reads frames from an FFmpegReader on a thread started by execute and
 * reports them to registered listeners. RecordingListener records events and counts frames under
 * one mutex, and wakes waiters through a condition variable, so each test waits for an event
 * instead of sleeping blindly. The tests cover a file read to its end, an input that cannot be
 * opened, cancel, and destruction while running. WatchedReader shows whether the capturer deleted
 * a reader it owned.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavdevice/avdevice.h>
}

#include "media/FFmpegReader.h"
#include "media/FrameCapturer.h"
#include "tests/media/MediaTestUtil.h"

namespace {

using namespace std::chrono_literals;

// Records what a capturer reports and frees every frame it is given.
class RecordingListener : public StatusChangedListener<AVFrame*> {
public:
    void onStarted() override { note("started"); }
    // The listener takes over each frame it is given and frees it once it has been counted.
    void onProgress(AVFrame* frame) override {
        {
            std::lock_guard lock(mutex_);
            ++frames_;
        }
        av_frame_free(&frame);
        // Waiters are woken after the lock is released, so they don't wake only to block on the
        // mutex.
        changed_.notify_all();
    }
    void onFailed(const char* message) override { note(std::string("failed:") + message); }
    void onStopped() override {
        {
            std::lock_guard lock(mutex_);
            // Kept so the test can check that onStopped ran on the capturer's thread and not on
            // the one that called cancel.
            stoppedThread_ = std::this_thread::get_id();
        }
        note("stopped");
    }

    bool waitFor(const std::string& event) {
        std::unique_lock lock(mutex_);
        // Returns false after 10 s without the event, which the tests turn into a failure instead
        // of a hang; the predicate also covers spurious wake-ups.
        return changed_.wait_for(lock, 10s, [&] {
            return std::find(events_.begin(), events_.end(), event) != events_.end();
        });
    }
    bool waitForFrames(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return frames_ >= count; });
    }
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::thread::id stoppedThread() {
        std::lock_guard lock(mutex_);
        return stoppedThread_;
    }

private:
    void note(const std::string& event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        changed_.notify_all();
    }

    std::mutex mutex_;  // protects everything below
    std::condition_variable changed_;
    std::vector<std::string> events_;
    int frames_ = 0;
    std::thread::id stoppedThread_;
};

// A reader that says when it is deleted.
class WatchedReader : public FFmpegReader {
public:
    WatchedReader(const std::string& url, const AVInputFormat* format, std::atomic<bool>* deleted)
        : FFmpegReader(url, format), deleted_(deleted) {}
    // Sets the flag the test polls, which tells whether the capturer deleted the reader.
    ~WatchedReader() override { *deleted_ = true; }

private:
    std::atomic<bool>* deleted_;
};

// An endless test pattern, read as fast as it can be made.
const AVInputFormat* Lavfi() {
    // Input devices, lavfi among them, must be registered before av_find_input_format can find
    // them.
    avdevice_register_all();
    return av_find_input_format("lavfi");
}
// No duration is given, so the source never ends on its own.
const char* kEndlessPattern = "testsrc2=s=64x48:r=25";

}  // namespace

TEST(FrameCapturer, DeliversEveryFrameThenReportsTheEnd) {
    // One second of 25 fps pictures plus one second of sound, so the file holds two streams.
    std::string path = MakeMedia("av.mkv", "-f lavfi -i testsrc2=s=64x48:r=25:d=1 -f lavfi -i "
                                           "sine=r=44100:d=1:samples_per_frame=1024 -c:v mpeg4 -c:a pcm_s16le");
    // A separate reader counts the frames the capturer is expected to deliver.
    FFmpegReader counter(path, nullptr);
    ASSERT_TRUE(counter.open(true));
    size_t expected = ReadAllFrames(counter).size();

    RecordingListener listener;
    FrameCapturer capturer(new FFmpegReader(path, nullptr), true, "cap/test");
    capturer.addStatusChangedListener(&listener);
    capturer.execute(1);
    // The end of the input is reported through onFailed with the read-failure message, and no
    // "stopped" event follows.
    ASSERT_TRUE(listener.waitFor("failed:读取frame失败"));
    EXPECT_EQ(listener.frames(), int(expected));
    EXPECT_EQ(listener.events(), (std::vector<std::string>{"started", "failed:读取frame失败"}));
    EXPECT_EQ(capturer.status(), kTaskFailed);
}

TEST(FrameCapturer, ReportsAnInputThatCannotBeOpened) {
    std::string path = TestDir() + "/gone.mkv";
    RecordingListener listener;
    FrameCapturer capturer(new FFmpegReader(path, nullptr), true);
    capturer.addStatusChangedListener(&listener);
    capturer.execute(1);
    ASSERT_TRUE(listener.waitFor("failed:打开" + path + "失败"));
    // Gives any stray event time to arrive before the counts are checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(listener.frames(), 0);
    EXPECT_EQ(listener.events().size(), 2u);  // no read failure after the open failure
    EXPECT_EQ(capturer.status(), kTaskFailed);
}

TEST(FrameCapturer, CancelStopsOnItsThreadAndDeletesAnOwnedReader) {
    std::atomic<bool> deleted{false};
    RecordingListener listener;
    FrameCapturer capturer(new WatchedReader(kEndlessPattern, Lavfi(), &deleted), true);
    capturer.addStatusChangedListener(&listener);
    capturer.execute(1);
    // Waiting for five frames makes sure the read loop is running before cancel.
    ASSERT_TRUE(listener.waitForFrames(5));
    capturer.cancel();
    ASSERT_TRUE(listener.waitFor("stopped"));
    EXPECT_NE(listener.stoppedThread(), std::this_thread::get_id());
    // The reader may be deleted after onStopped on the capturer's thread, so the flag is polled.
    EXPECT_TRUE(Eventually([&] { return deleted.load(); }));
    EXPECT_EQ(capturer.reader(), nullptr);
}

TEST(FrameCapturer, DestroyedWhileRunningStopsQuietly) {
    // With owns true, destroying the capturer deletes the reader. With owns false, the reader is
    // closed and left to the caller.
    for (bool owns : {true, false}) {
        std::atomic<bool> deleted{false};
        auto* reader = new WatchedReader(kEndlessPattern, Lavfi(), &deleted);
        RecordingListener listener;
        {
            FrameCapturer capturer(reader, owns);
            capturer.addStatusChangedListener(&listener);
            capturer.execute(1);
            ASSERT_TRUE(listener.waitForFrames(3));
        }
        int framesAtEnd = listener.frames();
        // A delivery still in flight would land within this pause and change the count.
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(listener.frames(), framesAtEnd);  // nothing after destruction
        EXPECT_EQ(deleted, owns);
        if (!owns) {
            EXPECT_FALSE(reader->isOpen());  // closed, not deleted
            delete reader;
        }
    }
    // Destroyed without execute: the test only needs this to end without hanging or crashing.
    FrameCapturer neverRun(new FFmpegReader(kEndlessPattern, Lavfi()), true);
}
