#pragma once
// Pictures on their way from a capture thread through the conversion to the encoder. The
// way is long enough for a stage that is late for a moment (a busy machine keeps the
// converter or the encoder from its core for a while) to catch up without a picture lost,
// and bounded: when the encoder cannot keep up at all, new pictures are dropped (and
// counted) instead of piling up in memory until the system ends the program. Sound never
// goes through it. Counted in bytes: a captured picture is larger than the converted one
// it becomes (a 1920x1080 screen: 8 MB against 3 MB).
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
    // and never more than kMostBytes (a 3840x2160 screen: three).
    void fitPictures(double picturesPerSecond, int64_t convertedBytes) {
        const double late = std::ceil(std::max(picturesPerSecond, 1.0) * kLateSeconds);
        limitBytes_ = std::min(kMostBytes, static_cast<int64_t>(late) * std::max<int64_t>(convertedBytes, 1));
    }
    int64_t limitBytes() const { return limitBytes_; }

    // Capture thread, before handing on a picture of `bytes`; false (and one more dropped)
    // when it does not fit. With nothing on its way any picture fits, however large.
    bool take(int64_t bytes) {
        const int64_t before = inFlightBytes_.fetch_add(bytes);
        if (before == 0 || before + bytes <= limitBytes_) return true;
        inFlightBytes_.fetch_sub(bytes);
        ++dropped_;
        return false;
    }
    // Converter thread: a picture taken at `from` bytes has become one of `to` bytes.
    void change(int64_t from, int64_t to) { inFlightBytes_.fetch_add(to - from); }
    // Once pictures taken, of `bytes` in all, have been written or dropped.
    void giveBack(int64_t bytes) { inFlightBytes_.fetch_sub(bytes); }
    int64_t dropped() const { return dropped_; }

private:
    static constexpr double kLateSeconds = 1.0;
    static constexpr int64_t kMostBytes = 40 << 20;
    int64_t limitBytes_ = kMostBytes;
    std::atomic<int64_t> inFlightBytes_{0};
    std::atomic<int64_t> dropped_{0};
};
