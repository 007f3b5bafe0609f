/*
 * Runs a message queue on a detached thread that deletes the Looper when its loop ends. With an
 * idle message set before start, the thread polls: it takes a queued message when there is one and
 * otherwise hands the idle message to the handler, so the handler runs over and over. Without one,
 * it blocks on the queue. Special message codes run closures and replace or clear the idle message
 * on the thread itself.
 */
#include "core/Looper.h"

#include <chrono>
#include <thread>

#include "platform/ThreadName.h"

namespace {
thread_local Looper* t_currentLooper = nullptr;
}

Looper* Looper::current() { return t_currentLooper; }

Looper::Looper(std::function<void(Message&)> handler, std::string threadName)
    : handler_(std::move(handler)), threadName_(std::move(threadName)) {}

Looper::~Looper() {
    delete idleMessage_;
    // Queued kSetIdleMessage messages own heap copies of idle messages; they were never taken, so
    // they are freed here.
    for (Message& message : queue_)
        if (message.what == kSetIdleMessage) delete static_cast<Message*>(message.arg);
}

void Looper::post(Message message) {
    // Notified under the lock: a message that ends the loop may make the Looper delete
    // itself as soon as it is taken, and the condition must not be touched after that.
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(message));
    queueCondition_.notify_one();
}

void Looper::sendMessage(int what, void* arg) { post(Message{what, arg, {}}); }

void Looper::postClosure(std::function<void()> closure) {
    post(Message{kRunClosure, nullptr, std::move(closure)});
}

void Looper::setIdleMessage(const Message& message) {
    Message* copy = new Message(message);
    // Once looping, the replacement travels through the queue, so the swap happens on the Looper
    // thread between two messages.
    if (looping_) {
        post(Message{kSetIdleMessage, copy, {}});
    } else {
        delete idleMessage_;
        idleMessage_ = copy;
    }
}

void Looper::start() {
    std::lock_guard lock(mutex_);
    // Marked looping before the thread exists: from now on only the thread may delete us.
    looping_ = true;
    std::thread([this] { run(); }).detach();
}

void Looper::run() {
    SetCurrentThreadName(threadName_.c_str());
    t_currentLooper = this;
    if (idleMessage_)
        pollingLoop();
    else
        blockingLoop();
    // The exit callback runs on the Looper thread with current() still set, and before delete
    // this, so it may still use the Looper.
    looping_ = false;
    if (exitCallback_) exitCallback_();
    t_currentLooper = nullptr;
    delete this;
}

bool Looper::tryTake(Message& message) {
    std::lock_guard lock(queueMutex_);
    if (queue_.empty()) return false;
    message = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

void Looper::pollingLoop() {
    while (keepRunning_) {
        Message message;
        if (tryTake(message)) {
            dispatch(message);
        } else if (idleMessage_) {
            handler_(*idleMessage_);
        } else {
            // Reached only after kClearIdleMessage removed the idle message; the loop then checks
            // the queue every 10 ms instead of blocking.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

void Looper::blockingLoop() {
    while (keepRunning_) {
        Message message;
        {
            std::unique_lock lock(queueMutex_);
            // A loop started without an idle message keeps blocking here. A later kSetIdleMessage
            // stores the message in dispatch but never switches to polling.
            queueCondition_.wait(lock, [this] { return !queue_.empty(); });
            message = std::move(queue_.front());
            queue_.pop_front();
        }
        dispatch(message);
    }
}

void Looper::dispatch(Message& message) {
    switch (message.what) {
    case kRunClosure:
        message.closure();
        break;
    case kSetIdleMessage:
        delete idleMessage_;
        idleMessage_ = static_cast<Message*>(message.arg);
        break;
    case kClearIdleMessage:
        delete idleMessage_;
        idleMessage_ = nullptr;
        break;
    default:
        handler_(message);
        break;
    }
}
