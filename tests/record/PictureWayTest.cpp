// Pictures on their way from a capture thread, through the converter, to a recorder thread
// that is late: one late for up to two seconds loses none; one that never catches up gets no
// more than the budget holds, and the rest are dropped and counted; an encoder slower than
// the pictures come gets a short way, so that it does not hold much memory.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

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
constexpr VideoParams kFullHd{1920, 1080, AV_PIX_FMT_YUV420P};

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

TEST(PictureWayTest, ALateRecorderLosesNothingWithinTwoSecondsAndNeverHoldsMoreThanTheBudget) {
    const struct {
        const char* what;
        int captured;  // while the recorder is late
        int received;
        int dropped;
    } cases[] = {
        {"late for almost two seconds", 59, 59, 0},
        {"late for two seconds", 60, 60, 0},
        {"never catching up", 90, 60, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PictureBudget budget;
        budget.fitPictures(30, PictureBytes(kRecorded));
        ASSERT_EQ(budget.limitBytes(), 60 * PictureBytes(kRecorded));
        LateRecorder recorder(&budget);
        std::atomic<bool> stopped{false};
        {
            DSRecorderListener listener(recorder.looper(), kScreenFrame,
                                        std::make_unique<VideoScaler>(kScreen, kRecorded),
                                        [&] { stopped = true; }, nullptr);
            listener.setPictures(kScreen, nullptr, &budget);
            for (int i = 0; i < c.captured; ++i) listener.onProgress(CapturedPicture(i));
            ASSERT_TRUE(WaitUntil([&] { return budget.dropped() == c.dropped; }, 10000))
                << budget.dropped() << " dropped";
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

std::vector<int64_t> PaceAfter(std::vector<int64_t> tookUs, int count, int64_t us) {
    tookUs.insert(tookUs.end(), count, us);
    return tookUs;
}

// Full-HD pictures at 30 a second: while the encoder keeps pace 128 MB of them may wait;
// while it is slower than the pictures come, 40 MB.
TEST(PictureWayTest, AnEncoderSlowerThanThePicturesComeGetsAShortWay) {
    const int64_t picture = PictureBytes(kFullHd);
    const struct {
        const char* what;
        std::vector<int64_t> tookUs;  // the encoder's time per picture so far
        int64_t fit;                  // pictures that fit
    } cases[] = {
        {"nothing encoded yet", {}, (128 << 20) / picture},
        {"keeping pace", std::vector<int64_t>(30, 20000), (128 << 20) / picture},
        {"one picture kept from its core, then pace again", PaceAfter({20000, 20000, 400000}, 16, 20000),
         (128 << 20) / picture},
        {"slower than the pictures come", std::vector<int64_t>(3, 250000), (40 << 20) / picture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PictureBudget budget;
        budget.fitPictures(30, picture);
        for (int64_t us : c.tookUs) budget.encoderTook(us);
        int64_t fit = 0;
        while (budget.take(picture)) ++fit;
        EXPECT_EQ(fit, c.fit);
        EXPECT_EQ(budget.dropped(), 1);
    }
}
