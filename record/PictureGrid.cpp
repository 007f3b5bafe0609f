/*
 * Maps capture times to frame periods, holds recent pictures and repacks them so a burst captured
 * in one period steps back into free earlier ones. Pictures leave in order through write_ when the
 * oldest fills the period right after the last one written, or when more than heldAtMost_ are
 * held; finish flushes the rest.
 */
#include "record/PictureGrid.h"

#include <algorithm>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
}

PictureGrid::PictureGrid(AVRational frameRate, Write write, int heldAtMost)
    : frameRate_(frameRate), write_(std::move(write)), heldAtMost_(std::max(heldAtMost, 0)) {}

int64_t PictureGrid::periodOf(int64_t us) const {
    // Rounds to the nearest period: at 30 fps, 50,000 µs is 1.5 periods, giving period 2.
    return av_rescale_q(us, {1, 1000000}, av_inv_q(frameRate_));
}

int64_t PictureGrid::millisecondsOf(int64_t period) const {
    return av_rescale_q(period, av_inv_q(frameRate_), {1, 1000});
}

bool PictureGrid::add(FramePtr picture, int64_t atUs) {
    const int64_t period = periodOf(atUs);
    held_.push_back({std::move(picture), period, period});
    // No free period left for it before the next: it shows no moment of its own.
    if (!packHeld()) held_.pop_back();
    bool written = true;
    // A false from any write is kept while the remaining pictures are still written.
    while (!held_.empty() &&
           (held_.front().period == lastWritten_ + 1 || static_cast<int>(held_.size()) > heldAtMost_))
        written = writeOldest() && written;
    return written;
}

bool PictureGrid::packHeld() {
    std::vector<int64_t> periods(held_.size());
    int64_t next = INT64_MAX;
    // Newest to oldest, each gets the earlier of its capture period and one before the next
    // picture's: captures in periods 5, 5, 5 become 3, 4, 5.
    for (size_t i = held_.size(); i-- > 0;) {
        periods[i] = std::min(held_[i].capturedPeriod, next - 1);
        next = periods[i];
    }
    // With period 4 written and two held in period 5, a third in period 5 would need 3, so nothing
    // changes and add drops it.
    if (!periods.empty() && periods.front() <= lastWritten_) return false;
    for (size_t i = 0; i < held_.size(); ++i) held_[i].period = periods[i];
    return true;
}

bool PictureGrid::writeOldest() {
    Held oldest = std::move(held_.front());
    held_.pop_front();
    lastWritten_ = oldest.period;
    return write_(oldest.picture.get(), millisecondsOf(oldest.period));
}

bool PictureGrid::finish(int64_t endUs) {
    if (held_.empty()) return true;
    Held& last = held_.back();
    const int64_t startMs = millisecondsOf(last.period);
    const int64_t endMs = endUs / 1000;
    // Stretches the last picture's duration to the end; an end not after its start leaves the
    // duration as it was.
    if (endMs > startMs) last.picture->pkt_duration = endMs - startMs;
    bool written = true;
    while (!held_.empty()) written = writeOldest() && written;
    return written;
}
