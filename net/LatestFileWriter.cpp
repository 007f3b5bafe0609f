#include "net/LatestFileWriter.h"

#include "core/UiDispatcher.h"

#include <utility>

LatestFileWriter::LatestFileWriter(std::function<void(const std::string&)> write)
    : write_(std::move(write)) {}

LatestFileWriter::~LatestFileWriter() {
    // The thread only ends with nothing pending, so everything posted is on disk then.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !running_; });
}

void LatestFileWriter::post(std::string contents) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(contents);
    ++posted_;
    if (running_) return;
    running_ = true;
    RunDetached([this] { run(); }, "net/filewrite");
}

void LatestFileWriter::flush() {
    std::unique_lock lock(mutex_);
    const uint64_t target = posted_;
    changed_.wait(lock, [&] { return written_ >= target; });
}

void LatestFileWriter::run() {
    std::unique_lock lock(mutex_);
    while (pending_) {
        std::string contents = std::move(*pending_);
        pending_.reset();
        const uint64_t covers = posted_;
        lock.unlock();
        write_(contents);
        lock.lock();
        written_ = covers;
        changed_.notify_all();
    }
    running_ = false;
    changed_.notify_all();  // under the lock: the writer may be destroyed right after
}
