// Pictures on their way from a capture thread, through the converter, to a recorder thread
// that is late: one late for less than a second loses none; one that never catches up
// gets no more than the budget holds, and the rest are dropped and counted.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/Looper.h"
#include "media/VideoScaler.h"
#include "record/DSRecorderListener.h"
#include "record/PictureBudget.h"
#include "record/RecorderMessage.h"
#include "tests/record/RecordTestUtil.h"

namespace {

// Captured as recorded, so that a picture holds the same bytes before and after the
// converter and the test does not depend on how far the converter has got.
constexpr VideoParams kScreen{320, 240, AV_PIX_FMT_YUV420P};
constexpr VideoParams kRecorded = kScreen;

// A recorder thread that takes no picture until it is let go, then takes every one.
class LateRecorder {
public:
    explicit LateRecorder(PictureBudget* budget) {
        looper_ = new Looper([this, budget](Message& message) {
            {
                std::unique_lock lock(mutex_);
                gate_.wait(lock, [this] { return letGo_; });
            }
            FramePtr picture(static_cast<AVFrame*>(message.arg));
            budget->giveBack(PictureBytes(picture.get()));
            if (picture->format == AV_PIX_FMT_YUV420P) ++received_;
        }, "test/recorder");
        looper_->setExitCallback([this] { ended_ = true; });
        looper_->start();
    }
    ~LateRecorder() {
        letGo();
        Looper* looper = looper_;
        looper->postClosure([looper] { looper->quit(); });
        WaitUntil([this] { return ended_.load(); }, 10000);
    }
    Looper* looper() const { return looper_; }
    void letGo() {
        std::lock_guard lock(mutex_);
        letGo_ = true;
        gate_.notify_all();
    }
    int received() const { return received_; }

private:
    Looper* looper_;
    std::mutex mutex_;  // protects letGo_
    std::condition_variable gate_;
    bool letGo_ = false;
    std::atomic<int> received_{0};
    std::atomic<bool> ended_{false};
};

// A captured screen picture as the grabber gives it, stamped at its place in a 30 per second
// sequence.
AVFrame* CapturedPicture(int index) {
    AVFrame* frame = av_frame_alloc();
    frame->width = kScreen.width;
    frame->height = kScreen.height;
    frame->format = kScreen.pixelFormat;
    if (av_frame_get_buffer(frame, 0) < 0) ADD_FAILURE() << "no picture buffer";
    frame->pts = index * 1000 / 30;
    return frame;
}

}  // namespace

TEST(PictureWayTest, ALateRecorderLosesNothingWithinASecondAndNeverHoldsMoreThanTheBudget) {
    const struct {
        const char* what;
        int captured;  // while the recorder is late
        int received;
        int dropped;
    } cases[] = {
        {"late for almost a second", 29, 29, 0},
        {"late for a second", 30, 30, 0},
        {"cannot keep up at all", 90, 30, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PictureBudget budget;
        budget.fitPictures(30, PictureBytes(kRecorded));
        ASSERT_EQ(budget.limitBytes(), 30 * PictureBytes(kRecorded));
        LateRecorder recorder(&budget);
        std::atomic<bool> stopped{false};
        {
            DSRecorderListener listener(recorder.looper(), kScreenFrame,
                                        std::make_unique<VideoScaler>(kScreen, kRecorded),
                                        [&] { stopped = true; }, nullptr);
            listener.setPictures(kScreen, nullptr, &budget);
            for (int i = 0; i < c.captured; ++i) listener.onProgress(CapturedPicture(i));
            EXPECT_EQ(budget.dropped(), c.dropped);
            recorder.letGo();
            ASSERT_TRUE(WaitUntil([&] { return recorder.received() == c.received; }, 10000))
                << recorder.received() << " of " << c.received << " pictures arrived";
            listener.stopForwarding();
            listener.onStopped();
            EXPECT_TRUE(stopped);
        }
        EXPECT_EQ(budget.dropped(), c.dropped);
    }
}
