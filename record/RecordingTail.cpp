/*
 * Keeps, per device, the furthest capture end delivered, plus a stop instant; waitForAll sleeps on
 * the condition variable until stopAt has been called and each device has reached it or is gone.
 */
#include "record/RecordingTail.h"

#include <algorithm>

// INT64_MIN marks a device with nothing delivered yet.
RecordingTail::RecordingTail(int devices) : deliveredToUs_(static_cast<size_t>(devices), INT64_MIN) {}

void RecordingTail::clear() {
    std::lock_guard lock(mutex_);
    std::fill(deliveredToUs_.begin(), deliveredToUs_.end(), INT64_MIN);
    stopUs_ = INT64_MAX;
}

void RecordingTail::delivered(int device, int64_t captureEndUs) {
    std::lock_guard lock(mutex_);
    int64_t& to = deliveredToUs_[static_cast<size_t>(device)];
    to = std::max(to, captureEndUs);
    // Waiters only wait for a set stop, so a delivery before one needs no wake-up.
    if (stopUs_ != INT64_MAX) changed_.notify_all();
}

void RecordingTail::gone(int device) {
    std::lock_guard lock(mutex_);
    deliveredToUs_[static_cast<size_t>(device)] = INT64_MAX;
    changed_.notify_all();
}

void RecordingTail::stopAt(int64_t stopUs) {
    std::lock_guard lock(mutex_);
    stopUs_ = stopUs;
    changed_.notify_all();
}

bool RecordingTail::waitForAll() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, [this] { return completeLocked(); });
}

bool RecordingTail::completeLocked() const {
    if (stopUs_ == INT64_MAX) return false;
    // Example: stop at 10 s, one device delivered to 9.5 s, the other gone: incomplete until the
    // first passes 10 s.
    return std::all_of(deliveredToUs_.begin(), deliveredToUs_.end(),
                       [this](int64_t to) { return to >= stopUs_; });
}
