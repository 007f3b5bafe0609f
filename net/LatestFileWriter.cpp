#include "net/LatestFileWriter.h"

#include "platform/ThreadName.h"

#include <utility>

LatestFileWriter::LatestFileWriter(std::function<void(const std::string&)> write)
    : write_(std::move(write)) {}

LatestFileWriter::~LatestFileWriter() {
    flush();
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) thread_.join();
}

void LatestFileWriter::post(std::string contents) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(contents);
    ++posted_;
    if (running_) return;
    // The previous thread has left its loop (running_ is cleared under this lock on its
    // way out), so the join is immediate.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void LatestFileWriter::flush() {
    std::unique_lock lock(mutex_);
    const uint64_t target = posted_;
    writtenChanged_.wait(lock, [&] { return written_ >= target; });
}

void LatestFileWriter::run() {
    SetCurrentThreadName("net/filewrite");
    std::unique_lock lock(mutex_);
    while (pending_) {
        std::string contents = std::move(*pending_);
        pending_.reset();
        const uint64_t covers = posted_;
        lock.unlock();
        write_(contents);
        lock.lock();
        written_ = covers;
        writtenChanged_.notify_all();
    }
    running_ = false;
}
