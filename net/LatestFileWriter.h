#pragma once
// Writes a file's newest contents on a thread of its own ("net/filewrite"), so that whoever
// hands them over need not wait for the disk: a synced write costs several milliseconds, a
// fifth of a round trip to a distant platform, and an upload would otherwise wait for it
// after every chunk.
//
// Queue contract: post never blocks on the disk. Contents posted while a write runs replace
// each other; only the newest is written next, and never an older one after a newer one.
// flush blocks until everything posted before it is on disk (or was skipped by the write
// function). The thread runs only while there is something to write (a task that is not
// sending keeps no idle thread); the destructor waits for what is pending. Thread-safe.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class LatestFileWriter {
public:
    // `write` stores the contents; it runs on the writer's thread.
    explicit LatestFileWriter(std::function<void(const std::string&)> write);
    ~LatestFileWriter();
    LatestFileWriter(const LatestFileWriter&) = delete;
    LatestFileWriter& operator=(const LatestFileWriter&) = delete;

    void post(std::string contents);
    void flush();

private:
    void run();

    const std::function<void(const std::string&)> write_;
    std::mutex mutex_;  // protects the four fields below
    std::condition_variable changed_;  // written_ grew, or the thread ended
    std::optional<std::string> pending_;
    uint64_t posted_ = 0;   // contents handed over so far
    uint64_t written_ = 0;  // of those, written (or replaced by newer ones that were)
    bool running_ = false;  // a (detached) thread is writing; it ends when nothing is pending
};
