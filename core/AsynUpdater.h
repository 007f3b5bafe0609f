#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ThreadName.h"

// One worker thread per key that runs update(key) once per wake-up. Requests that arrive
// while an update runs collapse into exactly one more update. Owners call stopUpdater for
// every key they used before destroying the updater.
template <class T>
class AsynUpdater {
public:
    virtual ~AsynUpdater() = default;

    // Wakes the key's worker, creating it on first use.
    void requestUpdate(T key);
    // Returns once the key's worker has left its loop.
    void stopUpdater(T key);
    // False once stopUpdater was called; long updates poll it to give up early.
    bool isUpdaterRunning(T key);

protected:
    explicit AsynUpdater(const char* threadName = "core/updater") : threadName_(threadName) {}

    // Runs on the key's worker thread.
    virtual void update(T key) = 0;

private:
    struct KeyState {
        std::mutex mutex;  // protects pending and the waits on condition
        std::condition_variable condition;
        std::atomic<bool> running{true};
        std::atomic<bool> alive{true};
        bool pending = true;
    };

    KeyState* find(T key);
    void work(T key, KeyState* state);

    std::mutex mapMutex_;  // protects states_ (the map, not the states)
    std::map<T, std::unique_ptr<KeyState>> states_;
    std::string threadName_;
};

template <class T>
typename AsynUpdater<T>::KeyState* AsynUpdater<T>::find(T key) {
    std::lock_guard lock(mapMutex_);
    auto it = states_.find(key);
    return it == states_.end() ? nullptr : it->second.get();
}

template <class T>
void AsynUpdater<T>::requestUpdate(T key) {
    KeyState* state;
    {
        std::lock_guard lock(mapMutex_);
        auto& slot = states_[key];
        if (!slot) {
            slot = std::make_unique<KeyState>();
            KeyState* created = slot.get();
            std::thread([this, key, created] { work(key, created); }).detach();
            return;
        }
        state = slot.get();
    }
    {
        std::lock_guard lock(state->mutex);
        state->pending = true;
    }
    state->condition.notify_all();
}

template <class T>
void AsynUpdater<T>::stopUpdater(T key) {
    KeyState* state = find(key);
    if (!state) return;
    state->running = false;
    while (state->alive) {
        {
            std::lock_guard lock(state->mutex);
            state->condition.notify_all();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

template <class T>
bool AsynUpdater<T>::isUpdaterRunning(T key) {
    KeyState* state = find(key);
    return state && state->running;
}

template <class T>
void AsynUpdater<T>::work(T key, KeyState* state) {
    SetCurrentThreadName(threadName_.c_str());
    for (;;) {
        {
            std::unique_lock lock(state->mutex);
            state->condition.wait(lock, [state] { return state->pending || !state->running; });
            state->pending = false;
        }
        if (!state->running) break;
        update(key);
    }
    state->alive = false;  // the last touch of the state: stopUpdater may free it now
}
