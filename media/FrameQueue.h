#pragma once
// A queue of decoded frames between one producer thread and one consumer thread.
//
// Contract: push never drops a frame; when the queue holds `capacity` frames or more after
// a push, the producer blocks until the consumer has taken the queue below capacity, the
// queue is cleared, or it is destroyed (a soft limit: it slows the producer down). tryPop
// never blocks. The queue owns the frames it holds and frees them in clear() and on
// destruction; a popped frame belongs to the consumer.
#include <condition_variable>
#include <deque>
#include <mutex>

struct AVFrame;

class FrameQueue {
public:
    explicit FrameQueue(int capacity);
    // Frees the queued frames and releases a blocked producer, waiting until it has left
    // push(). Nobody may call push after that.
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Producer thread. Ignores null.
    void push(AVFrame* frame);
    // Consumer thread: the oldest frame, or false when empty. Makes room for a waiting
    // producer by itself.
    bool tryPop(AVFrame** frame);
    // Wakes a waiting producer so it checks again; kept for consumers that signal after a
    // pop (tryPop already does).
    void releaseProducer();
    // Frees every queued frame.
    void clear();

    int size() const;
    int capacity() const { return capacity_; }
    bool producerWaiting() const;

private:
    void freeAll();

    const int capacity_;
    mutable std::mutex mutex_;  // protects frames_, producerWaiting_, closing_, pushing_
    std::condition_variable producerGate_;  // room in the queue, or closing
    std::condition_variable pushDone_;      // the last producer left push() (destruction waits)
    std::deque<AVFrame*> frames_;
    bool producerWaiting_ = false;  // a producer is blocked on the gate
    bool closing_ = false;          // the destructor is running
    int pushing_ = 0;               // producers inside push()
};
