#include "record/PictureGrid.h"

#include <utility>

extern "C" {
#include <libavutil/mathematics.h>
}

PictureGrid::PictureGrid(AVRational frameRate, Write write)
    : frameRate_(frameRate), write_(std::move(write)) {}

int64_t PictureGrid::periodOf(int64_t us) const {
    return av_rescale_q(us, {1, 1000000}, av_inv_q(frameRate_));
}

int64_t PictureGrid::millisecondsOf(int64_t period) const {
    return av_rescale_q(period, av_inv_q(frameRate_), {1, 1000});
}

bool PictureGrid::add(FramePtr picture, int64_t atUs) {
    const int64_t period = periodOf(atUs);
    if (held_ && period <= heldPeriod_) {
        // The held picture came late into this period: it goes back into the one before,
        // while that one is free. Otherwise two pictures really came in one period.
        if (period < heldPeriod_ || heldPeriod_ - 1 <= lastWritten_) return true;
        --heldPeriod_;
    }
    const bool written = flush();
    held_ = std::move(picture);
    heldPeriod_ = period;
    return written;
}

bool PictureGrid::flush() {
    if (!held_) return true;
    FramePtr picture = std::move(held_);
    lastWritten_ = heldPeriod_;
    return write_(picture.get(), millisecondsOf(heldPeriod_));
}

bool PictureGrid::finish(int64_t endUs) {
    if (!held_) return true;
    const int64_t startMs = millisecondsOf(heldPeriod_);
    const int64_t endMs = endUs / 1000;
    if (endMs > startMs) held_->pkt_duration = endMs - startMs;
    return flush();
}
