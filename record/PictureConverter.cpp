/*
 * Runs one worker thread that takes pictures from a short queue in push order and hands each to
 * convert_; mutex_ guards the queue and stopping_, wake_ rouses the worker and room_ rouses a
 * blocked push.
 */
#include "record/PictureConverter.h"

#include <utility>

#include "platform/ThreadName.h"

PictureConverter::PictureConverter(const char* threadName, Convert convert)
    : convert_(std::move(convert)), thread_([this, threadName] { run(threadName); }) {}

PictureConverter::~PictureConverter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    room_.notify_all();
    thread_.join();
}

void PictureConverter::push(FramePtr picture) {
    {
        std::unique_lock lock(mutex_);
        // Blocks the capture thread while kWaitingAtMost pictures wait; once stopping, the picture
        // is freed here instead of queued.
        room_.wait(lock, [this] { return stopping_ || pictures_.size() < kWaitingAtMost; });
        if (stopping_) return;
        pictures_.push_back(std::move(picture));
    }
    wake_.notify_one();
}

// Converter thread.
void PictureConverter::run(const char* threadName) {
    SetCurrentThreadName(threadName);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pictures_.empty(); });
        // Stopping wins over queued pictures, which are freed with the deque.
        if (stopping_) break;
        FramePtr picture = std::move(pictures_.front());
        pictures_.pop_front();
        room_.notify_one();
        // convert_ runs without the lock, so push can queue the next picture meanwhile.
        lock.unlock();
        convert_(std::move(picture));
        lock.lock();
    }
}
