/*
 * Runs a producer and consumer queue between one reading thread and one consumer: run() pulls
 * frames from the lane reader, passes each through the optional stage and appends it to queue_,
 * while next() takes them from the front. Both sides share mutex_ and the single condition
 * variable changed_. Every change to the queue, ended_ or stopping_ signals it, so each side
 * rechecks its own condition after any wake.
 */
#include "editor/FramePrefetcher.h"

#include "platform/ThreadName.h"

FramePrefetcher::FramePrefetcher(LaneReaderPtr reader, size_t capacity, const char* threadName, Stage stage)
    : reader_(std::move(reader)),
      capacity_(capacity),
      stage_(std::move(stage)),
      thread_([this, threadName] { run(threadName); }) {}

FramePrefetcher::~FramePrefetcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    reader_->stopRequested = true;  // a read waiting for a fragment to open returns soon
    thread_.join();
}

// Reading thread.
void FramePrefetcher::run(const char* threadName) {
    SetCurrentThreadName(threadName);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The lock is dropped before readNext, so next() can take frames while the reader
            // decodes. Only one thread pushes and it checks room here, so the queue never holds
            // more than capacity_ frames.
            changed_.wait(lock, [this] { return stopping_ || queue_.size() < capacity_; });
            if (stopping_) return;
        }
        FramePtr frame(reader_->readNext());
        if (frame && stage_) {
            frame = stage_(std::move(frame));
            // A frame the stage drops is skipped without ending the lane.
            if (!frame) continue;
        }
        std::lock_guard lock(mutex_);
        // Only a null from the reader itself ends the lane. The failed file is copied under the
        // lock, so failedFile() can read it from the consumer thread.
        if (!frame) {
            ended_ = true;
            failedFile_ = reader_->failedFile();
            changed_.notify_all();
            return;
        }
        queue_.push_back(std::move(frame));
        changed_.notify_all();
    }
}

AVFrame* FramePrefetcher::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || ended_; });
    // Frames still queued are handed out after the end; null comes only once the queue has
    // drained.
    if (queue_.empty()) return nullptr;
    FramePtr frame = std::move(queue_.front());
    queue_.pop_front();
    // Wakes the reading thread, which may be waiting for room.
    changed_.notify_all();
    return frame.release();
}

std::string FramePrefetcher::failedFile() {
    std::lock_guard lock(mutex_);
    return failedFile_;
}
