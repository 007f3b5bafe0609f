#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/Looper.h"

// Life of a task. Moves 0 -> 1 -> (2 <-> 1) -> 3, 5, or from 2 to 4.
enum TaskStatus {
    kTaskNotStarted = 0,  // constructed, never run
    kTaskRunning = 1,     // stepping (set by onStart, and by resume of a paused task)
    kTaskPaused = 2,      // the Looper thread is blocked on the pause gate
    kTaskCompleted = 3,   // the work is done
    kTaskCancelled = 4,   // cancelled while paused
    kTaskFailed = 5,      // onError was called; execute(1) restarts it
};

// Receives a task's status changes, on the task's Looper thread (or, for onStopped after a
// cancel without a Looper, on the cancelling thread). Listeners touching the UI hop to it.
template <class T>
class StatusChangedListener {
public:
    virtual ~StatusChangedListener() = default;
    virtual void onStarted() {}
    virtual void onPaused() {}
    virtual void onResumed() {}
    virtual void onProgress(T /*value*/) {}
    virtual void onFailed(const char* /*message*/) {}
    virtual void onStopped() {}
    virtual void onCompleted() {}
};

// A piece of long work done in small steps on a Looper thread of its own. Subclasses
// implement step() (one frame, one chunk) and call onComplete() or onError() when done;
// overriding hooks call the base version.
//
// Lifetime: destroying a task ends a Looper that still runs (without further callbacks)
// and waits until every Looper thread of the task has let go of it (see
// stopLooperAndWait). Listeners are not owned, and must not delete the task from inside a
// notification (the task holds its listener lock then): post the deletion elsewhere.
template <class T>
class AsynTask {
public:
    virtual ~AsynTask();
    AsynTask(const AsynTask&) = delete;
    AsynTask& operator=(const AsynTask&) = delete;

    void addStatusChangedListener(StatusChangedListener<T>* listener);
    void removeStatusChangedListener(StatusChangedListener<T>* listener);

    // Starts the Looper and posts `what` (1: start, 3: resume); nothing when one runs.
    void execute(int what = 1);
    // Asks the Looper thread to pause between two steps. A resume, cancel or destruction
    // that comes before the Looper gets there cancels the request.
    void pause();
    // Wakes a paused task, or withdraws a pause not yet taken; starts a task that is not
    // running with onResume. Nothing for a completed or cancelled task.
    void resume();
    // Stops stepping; a paused task becomes kTaskCancelled. onStopped follows on the Looper
    // thread, or at once when there is no Looper.
    void cancel();

    int status() const { return status_; }
    // The text of the last onError, for the user; empty when the task never failed.
    std::string failureText() const;

protected:
    explicit AsynTask(const char* threadName) : threadName_(threadName) {}

    // Runs on the Looper thread.
    virtual void step() = 0;
    virtual void onStart();
    virtual void onPause();
    virtual void onResume();
    virtual void onError(const char* message);
    virtual void onStop();
    virtual void onComplete();
    virtual void handleMessage(Message* /*message*/) {}

    void publishProgress(T value);
    // Ends the Looper without further callbacks and waits until its thread has let go of
    // the task. Subclasses call it first thing in their destructor, so that no step() runs
    // on a half-destroyed object.
    void stopLooperAndWait();
    // For a task restored from a file of its own before its Looper ever ran.
    void restoreStatus(int status) { status_ = status; }

private:
    void dispatch(Message& message);
    // Ends the Looper after the current message, on its thread, then calls onStop there
    // when asked to.
    void releaseLooper(bool notifyStopped);
    void looperExited(Looper* looper);
    template <class Call>
    void notify(Call call);

    // Every transition that wakes or blocks the pause gate happens under gateMutex_, so a
    // pause racing a resume, cancel or destruction can never leave the Looper waiting alone.
    std::mutex gateMutex_;  // protects pausePending_, stopping_ and status_ changes at the gate
    std::condition_variable gate_;
    std::atomic<int> status_{kTaskNotStarted};
    bool pausePending_ = false;  // pause() asked; the Looper has not taken it yet
    bool stopping_ = false;      // cancel or destruction asked: the gate must not hold the Looper
    mutable std::mutex failureMutex_;  // protects failureText_
    std::string failureText_;
    std::recursive_mutex listenersLock_;  // protects listeners_; held during each notification
    std::vector<StatusChangedListener<T>*> listeners_;
    std::recursive_mutex looperLock_;  // protects looper_ (creation and release)
    Looper* looper_ = nullptr;
    std::mutex exitMutex_;  // protects liveLoopers_
    std::condition_variable exitCondition_;
    std::vector<Looper*> liveLoopers_;  // started Loopers whose threads have not ended
    std::string threadName_;
};

template <class T>
AsynTask<T>::~AsynTask() {
    stopLooperAndWait();
}

template <class T>
void AsynTask<T>::stopLooperAndWait() {
    {
        std::lock_guard lock(looperLock_);
        {
            std::lock_guard gate(gateMutex_);
            stopping_ = true;
            pausePending_ = false;
            gate_.notify_all();
        }
        if (looper_) {
            looper_->sendMessage(kClearIdleMessage);
            releaseLooper(false);
        }
    }
    std::unique_lock lock(exitMutex_);
    Looper* current = Looper::current();
    bool onOwnThread = std::find(liveLoopers_.begin(), liveLoopers_.end(), current) != liveLoopers_.end();
    exitCondition_.wait(lock, [&] {
        return liveLoopers_.empty() || (onOwnThread && liveLoopers_.size() == 1);
    });
    // Destroyed on its own Looper thread: that Looper ends after the current message and
    // must not report back to the task.
    if (onOwnThread) {
        current->setExitCallback(nullptr);
        liveLoopers_.clear();
    }
}

template <class T>
void AsynTask<T>::looperExited(Looper* looper) {
    std::lock_guard lock(exitMutex_);
    std::erase(liveLoopers_, looper);
    exitCondition_.notify_all();  // under the lock: the task may be gone right after
}

template <class T>
void AsynTask<T>::addStatusChangedListener(StatusChangedListener<T>* listener) {
    std::lock_guard lock(listenersLock_);
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

template <class T>
void AsynTask<T>::removeStatusChangedListener(StatusChangedListener<T>* listener) {
    std::lock_guard lock(listenersLock_);
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}

template <class T>
void AsynTask<T>::execute(int what) {
    std::lock_guard lock(looperLock_);
    if (looper_) return;
    Looper* looper = new Looper([this](Message& message) { dispatch(message); }, threadName_);
    {
        std::lock_guard gate(gateMutex_);
        stopping_ = false;
        pausePending_ = false;
    }
    looper->setIdleMessage(Message{0, nullptr, {}});
    looper->setExitCallback([this, looper] { looperExited(looper); });
    looper->sendMessage(what);
    {
        std::lock_guard exitLock(exitMutex_);
        liveLoopers_.push_back(looper);
    }
    looper_ = looper;
    looper->start();
}

template <class T>
void AsynTask<T>::pause() {
    std::lock_guard lock(looperLock_);
    if (!looper_) return;
    {
        std::lock_guard gate(gateMutex_);
        if (pausePending_ || stopping_ || status_ == kTaskPaused) return;
        pausePending_ = true;
    }
    looper_->sendMessage(kTaskPaused);
}

template <class T>
void AsynTask<T>::resume() {
    {
        std::lock_guard lock(looperLock_);
        std::lock_guard gate(gateMutex_);
        // A finished task has nothing left to do: a new Looper would only spin on it.
        if (status_ == kTaskCompleted || status_ == kTaskCancelled) return;
        if (looper_) {
            pausePending_ = false;
            if (status_ == kTaskPaused) {
                status_ = kTaskRunning;
                gate_.notify_all();
            }
            return;
        }
    }
    execute(3);
}

template <class T>
std::string AsynTask<T>::failureText() const {
    std::lock_guard lock(failureMutex_);
    return failureText_;
}

template <class T>
void AsynTask<T>::cancel() {
    std::unique_lock lock(looperLock_);
    if (!looper_) {
        lock.unlock();
        onStop();
        return;
    }
    looper_->sendMessage(kClearIdleMessage);
    {
        std::lock_guard gate(gateMutex_);
        stopping_ = true;
        pausePending_ = false;
        if (status_ == kTaskPaused) status_ = kTaskCancelled;
        gate_.notify_all();
    }
    releaseLooper(true);
}

template <class T>
void AsynTask<T>::releaseLooper(bool notifyStopped) {
    std::lock_guard lock(looperLock_);
    Looper* looper = looper_;
    looper_ = nullptr;
    // Every Looper of a task is started by execute, so it ends on its own thread.
    if (looper) {
        looper->postClosure([this, looper, notifyStopped] {
            looper->quit();
            if (notifyStopped) onStop();
        });
    }
}

template <class T>
template <class Call>
void AsynTask<T>::notify(Call call) {
    std::lock_guard lock(listenersLock_);
    for (StatusChangedListener<T>* listener : listeners_) call(listener);
}

template <class T>
void AsynTask<T>::dispatch(Message& message) {
    switch (message.what) {
    case 0: step(); break;
    case 1: onStart(); break;
    case 2: onPause(); break;
    case 3: onResume(); break;
    case 5: onStop(); break;
    default: handleMessage(&message); break;
    }
}

template <class T>
void AsynTask<T>::onStart() {
    status_ = kTaskRunning;
    notify([](StatusChangedListener<T>* l) { l->onStarted(); });
}

template <class T>
void AsynTask<T>::onPause() {
    {
        std::lock_guard gate(gateMutex_);
        if (!pausePending_ || stopping_) return;  // withdrawn by a resume, cancel or destruction
        pausePending_ = false;
        status_ = kTaskPaused;
    }
    notify([](StatusChangedListener<T>* l) { l->onPaused(); });
    // The Looper thread stays here for the whole pause; only resume, cancel and destruction
    // open the gate, so any other wake-up goes back to waiting.
    bool resumed;
    {
        std::unique_lock gate(gateMutex_);
        gate_.wait(gate, [this] { return status_ != kTaskPaused || stopping_; });
        resumed = status_ == kTaskRunning && !stopping_;
    }
    if (resumed) onResume();
}

template <class T>
void AsynTask<T>::onResume() {
    notify([](StatusChangedListener<T>* l) { l->onResumed(); });
}

template <class T>
void AsynTask<T>::onError(const char* message) {
    std::lock_guard lock(listenersLock_);
    {
        std::lock_guard failure(failureMutex_);
        failureText_ = message ? message : "";
    }
    status_ = kTaskFailed;
    notify([message](StatusChangedListener<T>* l) { l->onFailed(message); });
    releaseLooper(false);
}

template <class T>
void AsynTask<T>::onStop() {
    notify([](StatusChangedListener<T>* l) { l->onStopped(); });
}

template <class T>
void AsynTask<T>::onComplete() {
    std::lock_guard lock(listenersLock_);
    status_ = kTaskCompleted;
    notify([](StatusChangedListener<T>* l) { l->onCompleted(); });
    releaseLooper(false);
}

template <class T>
void AsynTask<T>::publishProgress(T value) {
    notify([&value](StatusChangedListener<T>* l) { l->onProgress(value); });
}
