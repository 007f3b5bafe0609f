#pragma once
// Waits on a bench's own thread for a task that reports its end to a listener.
#include <condition_variable>
#include <mutex>

#include "core/AsynTask.h"

class TaskWaiter : public StatusChangedListener<long long> {
public:
    void onCompleted() override { end(true); }
    void onFailed(const char*) override { end(false); }
    // True when the task completed, false when it failed.
    bool wait() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return done_; });
        return ok_;
    }

private:
    void end(bool ok) {
        std::lock_guard lock(mutex_);
        done_ = true;
        ok_ = ok;
        ended_.notify_all();
    }
    std::mutex mutex_;  // protects done_ and ok_
    std::condition_variable ended_;
    bool done_ = false;
    bool ok_ = false;
};
