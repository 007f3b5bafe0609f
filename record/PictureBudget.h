#pragma once
// Converted pictures on their way to the encoder, and those the frame grid holds. While the
// encoder keeps pace on average, the way is long enough for it to be late for a while (a
// busy machine keeps it from its core) and catch up without a picture lost; once it is
// slower than the pictures come, the way is short: new pictures are dropped (and counted)
// instead of piling up in memory until the system ends the program. Sound never goes
// through it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include "media/MediaParams.h"

// Bytes of one picture in this format (0 for a format the framework does not know).
inline int64_t PictureBytes(const VideoParams& format) {
    return std::max(av_image_get_buffer_size(format.pixelFormat, format.width, format.height, 1), 0);
}

inline int64_t PictureBytes(const AVFrame* frame) {
    return PictureBytes({frame->width, frame->height, static_cast<AVPixelFormat>(frame->format)});
}

// Any thread.
class PictureBudget {
public:
    // Before any picture is taken: room for kLateSeconds of converted pictures at this rate,
    // at most kMostBytes (a 3840x2160 screen: ten), or kSlowBytes for a slow encoder.
    void fitPictures(double picturesPerSecond, int64_t convertedBytes) {
        const double rate = std::max(picturesPerSecond, 1.0);
        const int64_t late = static_cast<int64_t>(std::ceil(rate * kLateSeconds)) * std::max<int64_t>(convertedBytes, 1);
        paceLimitBytes_ = std::min(kMostBytes, late);
        slowLimitBytes_ = std::min(kSlowBytes, late);
        periodUs_ = static_cast<int64_t>(1e6 / rate);
    }
    // The room left while the encoder is slower than the pictures come: what the grid may
    // hold must stay below it.
    int64_t slowLimitBytes() const { return slowLimitBytes_; }

    // Recorder thread, after each picture placed on the grid: how long that took, the
    // encoder's share included. Smoothed, so that one picture that took long (the thread was
    // kept from its core) counts for a few pictures only.
    void encoderTook(int64_t microseconds) {
        averageUs_ = averageUs_ < 0 ? microseconds : averageUs_ + (microseconds - averageUs_) / 8;
        slow_ = averageUs_ > periodUs_;
    }

    // Converter thread, before handing on a picture of `bytes`; false (and one more dropped)
    // when it does not fit. With nothing on its way any picture fits, however large.
    bool take(int64_t bytes) {
        const int64_t before = inFlightBytes_.fetch_add(bytes);
        if (before == 0 || before + bytes <= limitBytes()) return true;
        inFlightBytes_.fetch_sub(bytes);
        ++dropped_;
        return false;
    }
    // Whether any picture could be taken now; a picture not even converted for want of room
    // is counted with countDropped.
    bool full() const {
        const int64_t inFlight = inFlightBytes_;
        return inFlight > 0 && inFlight >= limitBytes();
    }
    void countDropped() { ++dropped_; }
    // Once pictures taken, of `bytes` in all, have been written or dropped.
    void giveBack(int64_t bytes) { inFlightBytes_.fetch_sub(bytes); }
    int64_t dropped() const { return dropped_; }
    int64_t limitBytes() const { return slow_ ? slowLimitBytes_ : paceLimitBytes_; }

private:
    static constexpr double kLateSeconds = 2.0;
    static constexpr int64_t kMostBytes = 128 << 20;
    static constexpr int64_t kSlowBytes = 40 << 20;
    int64_t paceLimitBytes_ = kMostBytes;
    int64_t slowLimitBytes_ = kSlowBytes;
    int64_t periodUs_ = 33333;
    int64_t averageUs_ = -1;  // recorder thread only
    std::atomic<bool> slow_{false};
    std::atomic<int64_t> inFlightBytes_{0};
    std::atomic<int64_t> dropped_{0};
};
