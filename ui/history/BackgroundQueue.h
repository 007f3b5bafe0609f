#pragma once
// One named background thread that runs jobs one at a time, in the order they were pushed.
// Created on first use and never destroyed: a job (a converter run, a file read) may still
// be going on when the process ends. A job that must touch the UI posts itself there with
// RunOnUiThread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class BackgroundQueue {
public:
    // threadName: at most 15 characters ("ui/covers").
    explicit BackgroundQueue(const std::string& threadName);
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    // Any thread. Never blocks; the queue has no limit (the history page pushes one small job
    // per row that is drawn).
    void push(std::function<void()> job);
    // Jobs pushed and not yet finished. Any thread.
    int pending();

private:
    // The queue's thread.
    void run();

    std::mutex mutex_;  // protects jobs_ and pending_
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    int pending_ = 0;
};
