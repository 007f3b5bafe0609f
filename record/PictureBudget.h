#pragma once
// Pictures on their way from the capture threads to the recorder's thread. The way is
// bounded: when the encoder cannot keep up, new pictures are dropped (and counted) instead
// of piling up in memory until the system ends the program. Sound never goes through it.
#include <algorithm>
#include <atomic>
#include <cstdint>

// Any thread.
class PictureBudget {
public:
    explicit PictureBudget(int limit) : limit_(limit) {}
    // Before any picture is taken: at most `limit`, fewer for pictures so large that that
    // many would hold more than kMostBytes (a 4K screen: three).
    void fitPictures(int limit, int width, int height) {
        const int64_t pictureBytes = std::max<int64_t>(int64_t{width} * height * 3 / 2, 1);
        limit_ = static_cast<int>(std::clamp<int64_t>(kMostBytes / pictureBytes, 2, limit));
    }
    int limit() const { return limit_; }

    bool full() const { return inFlight_ >= limit_; }
    // Capture thread, before posting a picture; false (and one more dropped) when full.
    bool take() {
        if (inFlight_.fetch_add(1) < limit_) return true;
        inFlight_.fetch_sub(1);
        ++dropped_;
        return false;
    }
    // Capture thread: a picture dropped before it reached take().
    void countDropped() { ++dropped_; }
    // Recorder thread, once a posted picture has been handled.
    void giveBack() { inFlight_.fetch_sub(1); }
    int64_t dropped() const { return dropped_; }

private:
    static constexpr int64_t kMostBytes = 48 << 20;
    int limit_;
    std::atomic<int> inFlight_{0};
    std::atomic<int64_t> dropped_{0};
};
