#include <atomic>
#include <chrono>
#include <thread>

#include "media/FrameHelpers.h"
#include "media/FrameQueue.h"
#include "tests/media/MediaTestUtil.h"

namespace {

using namespace std::chrono_literals;

AVFrame* Picture(int64_t pts) {
    AVFrame* frame = CreateBlackFrame(16, 16, AV_PIX_FMT_YUV420P);
    frame->pts = pts;
    return frame;
}

}  // namespace

TEST(FrameQueue, KeepsOrderAndIgnoresNull) {
    FrameQueue queue(20);
    queue.push(nullptr);  // never blocks, adds nothing
    EXPECT_EQ(queue.size(), 0);
    for (int i = 0; i < 5; ++i) queue.push(Picture(i));
    AVFrame* frame = nullptr;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(queue.tryPop(&frame));
        EXPECT_EQ(frame->pts, i);
        av_frame_free(&frame);
    }
    EXPECT_FALSE(queue.tryPop(&frame));
    for (int i = 0; i < 3; ++i) queue.push(Picture(i));
    queue.clear();  // frees them (the leak checker would say otherwise)
    EXPECT_EQ(queue.size(), 0);
}

TEST(FrameQueue, ProducerWaitsAtCapacityUntilAPop) {
    FrameQueue queue(3);
    queue.push(Picture(0));
    queue.push(Picture(1));
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        queue.push(Picture(2));  // the third frame fills the queue: it is queued, then blocks
        returned = true;
    });
    ASSERT_TRUE(Eventually([&] { return queue.producerWaiting(); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned);
    EXPECT_EQ(queue.size(), 3);
    AVFrame* frame = nullptr;
    ASSERT_TRUE(queue.tryPop(&frame));
    av_frame_free(&frame);
    producer.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(queue.producerWaiting());
}

TEST(FrameQueue, PopBeforeTheWaitDoesNotStrandTheProducer) {
    // Many rounds of a consumer racing the producer's wait: a lost wake-up would hang here.
    FrameQueue queue(1);
    std::thread consumer([&] {
        AVFrame* frame = nullptr;
        for (int taken = 0; taken < 2000;) {
            if (queue.tryPop(&frame)) {
                av_frame_free(&frame);
                ++taken;
            }
        }
    });
    for (int i = 0; i < 2000; ++i) queue.push(Picture(i));
    consumer.join();
    EXPECT_EQ(queue.size(), 0);
}

TEST(FrameQueue, DestructionFreesFramesAndReleasesTheProducer) {
    auto queue = std::make_unique<FrameQueue>(2);
    queue->push(Picture(0));
    std::thread producer([&] { queue->push(Picture(1)); });
    ASSERT_TRUE(Eventually([&] { return queue->producerWaiting(); }));
    queue.reset();  // two frames queued: freed; the producer returns
    producer.join();
}
