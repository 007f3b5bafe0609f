#include "net/LatestFileWriter.h"

#include "platform/ThreadName.h"

#include <utility>

LatestFileWriter::LatestFileWriter(std::function<void(const std::string&)> write)
    : write_(std::move(write)) {}

LatestFileWriter::~LatestFileWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LatestFileWriter::post(std::string contents) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(contents);
        ++posted_;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void LatestFileWriter::flush() {
    std::unique_lock lock(mutex_);
    const uint64_t target = posted_;
    changed_.wait(lock, [&] { return written_ >= target; });
}

void LatestFileWriter::run() {
    SetCurrentThreadName("net/filewrite");
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) return;  // stopping with nothing left to write
        std::string contents = std::move(*pending_);
        pending_.reset();
        const uint64_t covers = posted_;
        lock.unlock();
        write_(contents);
        lock.lock();
        written_ = covers;
        changed_.notify_all();
    }
}
