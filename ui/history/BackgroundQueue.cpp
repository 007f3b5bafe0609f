/*
 * Runs pushed jobs one after another on a detached thread that the constructor starts. push and
 * run share the deque and the pending count under one mutex.
 */
#include "ui/history/BackgroundQueue.h"

#include "core/UiDispatcher.h"

BackgroundQueue::BackgroundQueue(const std::string& threadName) {
    RunDetached([this] { run(); }, threadName.c_str());
}

void BackgroundQueue::push(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++pending_;
    wake_.notify_one();
}

int BackgroundQueue::pending() {
    std::lock_guard lock(mutex_);
    return pending_;
}

void BackgroundQueue::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs with the lock released, so push can go on meanwhile; pending_ still counts
        // the job until it returns.
        job();
        std::lock_guard lock(mutex_);
        --pending_;
    }
}
