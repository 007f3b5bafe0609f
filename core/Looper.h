#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

// One entry of a Looper's queue. `arg` is not owned (except under kSetIdleMessage).
struct Message {
    int what = 0;
    void* arg = nullptr;
    std::function<void()> closure;  // set only when what == kRunClosure
};

// Reserved message codes; every other `what` goes to the handler.
constexpr int kRunClosure = 0xFFFFF00;      // run `closure` on the Looper thread
constexpr int kSetIdleMessage = 0xFFFFF02;  // `arg` is a heap Message that becomes the idle message
constexpr int kClearIdleMessage = 0xFFFFF03;

// A thread with a message queue. With an idle message set when the thread starts, the loop
// polls: it hands the idle message to the handler whenever the queue is empty (so work runs
// in back-to-back steps); without one it blocks until a message arrives.
//
// Queue contract: post never blocks and the queue is unbounded; messages are handled in
// posting order. A started Looper deletes itself when its loop ends (after quit()), so
// nobody else deletes it; a Looper that was never started is deleted by its creator.
class Looper {
public:
    Looper(std::function<void(Message&)> handler, std::string threadName);
    ~Looper();
    Looper(const Looper&) = delete;
    Looper& operator=(const Looper&) = delete;

    void post(Message message);
    void sendMessage(int what, void* arg = nullptr);
    void postClosure(std::function<void()> closure);
    // Copies the message; replaces the idle message (through the queue once running).
    void setIdleMessage(const Message& message);
    // Starts the detached thread. From here on the Looper belongs to its thread.
    void start();
    // Ends the loop after the message being handled. Call it on the Looper thread
    // (usually from a posted closure).
    void quit() { keepRunning_ = false; }
    // True from start() until the loop has ended.
    bool isLooping() const { return looping_; }
    // Called on the Looper thread after its loop has ended, just before it deletes itself.
    void setExitCallback(std::function<void()> callback) { exitCallback_ = std::move(callback); }
    // The Looper whose thread is calling, or null on any other thread.
    static Looper* current();

private:
    void run();
    void pollingLoop();
    void blockingLoop();
    void dispatch(Message& message);
    bool tryTake(Message& message);

    std::mutex mutex_;  // serialises start()
    std::atomic<bool> keepRunning_{true};
    std::atomic<bool> looping_{false};
    std::mutex queueMutex_;  // protects queue_
    std::condition_variable queueCondition_;
    std::deque<Message> queue_;
    std::function<void(Message&)> handler_;
    std::function<void()> exitCallback_;
    Message* idleMessage_ = nullptr;  // owned; touched only by the Looper thread once started
    std::string threadName_;
};
