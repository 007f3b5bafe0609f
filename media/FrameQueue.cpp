/*
 * Implements the bounded handoff with every field guarded by mutex_. push appends a frame and
 * blocks the producer on producerGate_ once the queue reaches capacity, and tryPop, clear and
 * releaseProducer wake it. The destructor sets closing_, wakes the producer, and waits on
 * pushDone_ until pushing_ is 0 before it frees what is left.
 */
#include "media/FrameQueue.h"

#include "media/FFmpegPtr.h"

FrameQueue::FrameQueue(int capacity) : capacity_(capacity) {}

FrameQueue::~FrameQueue() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    producerGate_.notify_all();
    // This wait comes before freeAll so that a woken producer has left push before the mutex and
    // condition variables are destroyed.
    pushDone_.wait(lock, [this] { return pushing_ == 0; });
    freeAll();
}

void FrameQueue::freeAll() {
    for (AVFrame* frame : frames_) av_frame_free(&frame);
    frames_.clear();
}

// Producer thread.
void FrameQueue::push(AVFrame* frame) {
    if (!frame) return;
    std::unique_lock lock(mutex_);
    if (closing_) {
        // A frame pushed during destruction is freed here, so ownership still leaves the caller.
        av_frame_free(&frame);
        return;
    }
    frames_.push_back(frame);
    // With capacity 3, the push that makes three frames blocks, while the second push returns at
    // once.
    if (static_cast<int>(frames_.size()) < capacity_) return;
    ++pushing_;
    producerWaiting_ = true;
    // Re-checked on every wake-up: a spurious one must not let the producer run ahead, and
    // a pop that happened before this wait must not leave it blocked.
    producerGate_.wait(lock, [this] { return closing_ || static_cast<int>(frames_.size()) < capacity_; });
    producerWaiting_ = false;
    // Only the last producer to leave notifies, and only when the destructor is waiting.
    if (--pushing_ == 0 && closing_) pushDone_.notify_all();
}

// Consumer thread.
bool FrameQueue::tryPop(AVFrame** frame) {
    std::lock_guard lock(mutex_);
    if (frames_.empty()) return false;
    *frame = frames_.front();
    frames_.pop_front();
    if (producerWaiting_) producerGate_.notify_all();
    return true;
}

void FrameQueue::releaseProducer() {
    std::lock_guard lock(mutex_);
    producerGate_.notify_all();
}

void FrameQueue::clear() {
    std::lock_guard lock(mutex_);
    freeAll();
    producerGate_.notify_all();
}

int FrameQueue::size() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(frames_.size());
}

bool FrameQueue::producerWaiting() const {
    std::lock_guard lock(mutex_);
    return producerWaiting_;
}
