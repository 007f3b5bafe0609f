// Live pictures on the frame grid: jitter and a late capture never cost a picture, too many
// in one period do.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "record/PictureGrid.h"

namespace {

// Feeds pictures (each carrying its index in pts) captured at the given milliseconds at
// 30 fps, and returns which picture was written at which period.
std::vector<std::pair<int, int64_t>> Place(const std::vector<double>& capturedMs, int heldAtMost = 8) {
    std::vector<std::pair<int, int64_t>> written;
    PictureGrid grid({30, 1}, [&](AVFrame* picture, int64_t ms) {
        written.emplace_back(static_cast<int>(picture->pts), ms * 30 / 1000 + (ms * 30 % 1000 >= 500));
        return true;
    }, heldAtMost);
    for (size_t i = 0; i < capturedMs.size(); ++i) {
        FramePtr picture(av_frame_alloc());
        picture->pts = static_cast<int64_t>(i);
        grid.add(std::move(picture), static_cast<int64_t>(capturedMs[i] * 1000));
    }
    grid.finish(0);
    return written;
}

}  // namespace

TEST(PictureGridTest, LatePicturesStepBackIntoTheirPeriodsAndOnlyRealExcessIsDropped) {
    using Written = std::vector<std::pair<int, int64_t>>;
    struct Case {
        const char* what;
        std::vector<double> capturedMs;
        int heldAtMost;
        Written expected;
    };
    const Case cases[] = {
        {"on time", {0, 33.3, 66.7, 100}, 8, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // Picture 2 was due at 66.7 ms but taken at 85: it shares period 3 with picture 3.
        {"one late", {0, 33.3, 85, 100, 133.3}, 8, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        // A capture woken over two periods late takes the pictures it owes at once: they
        // step back into the empty periods before them.
        {"late capture", {0, 113, 114, 115, 133.3}, 8, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        // Owed more than can be held: the oldest goes out before the run is complete, and
        // what no longer fits after it is dropped.
        {"later than can be held", {0, 170, 171, 172, 173, 174, 175, 200}, 2,
         {{0, 0}, {1, 3}, {2, 4}, {3, 5}, {7, 6}}},
        // Period 0 is taken, so the second picture of period 1 cannot step back: dropped.
        {"too fast", {0, 33.3, 40, 66.7}, 8, {{0, 0}, {1, 1}, {3, 2}}},
        {"out of order", {0, 66.7, 33.3, 100}, 8, {{0, 0}, {1, 2}, {3, 3}}},
        // A device slower than the grid: every picture keeps its own period.
        {"half the rate", {0, 66.7, 133.3, 200}, 2, {{0, 0}, {1, 2}, {2, 4}, {3, 6}}},
        {"a pause between", {0, 33.3, 1000}, 8, {{0, 0}, {1, 1}, {2, 30}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Place(c.capturedMs, c.heldAtMost), c.expected) << c.what;
}

// The last picture shows until the recording's end, where the sound ends too, however long
// ago the one before it came.
TEST(PictureGridTest, TheLastPictureLastsToTheEnd) {
    int64_t lastMs = -1, lastDuration = -1;
    PictureGrid grid({30, 1}, [&](AVFrame* picture, int64_t ms) {
        lastMs = ms;
        lastDuration = picture->pkt_duration;
        return true;
    });
    for (int64_t capturedUs : {0, 33333, 200000}) grid.add(FramePtr(av_frame_alloc()), capturedUs);
    grid.finish(250000);
    EXPECT_EQ(lastMs, 200);
    EXPECT_EQ(lastDuration, 50);
}
