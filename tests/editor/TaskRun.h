/*
 * Wraps an EditTask for tests. The task reports to a listener that records each notification under
 * a mutex and wakes any waiter. Project fills in the output folder, name and resolution. A test
 * builds a TaskRun from Project(...), configures and starts the task, and then blocks on
 * waitForEnd before reading the counters.
 */
#pragma once
// A generation run by a test: the task, what it reported (from its Looper thread), and the
// project it generates.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "core/AsynTask.h"
#include "editor/EditTask.h"
#include "store/EditInfo.h"
#include "store/EditItem.h"
#include "tests/media/OutputCheck.h"
#include "tests/support/TestEnv.h"

using namespace std::chrono_literals;

// Records a task's notifications, from its Looper thread.
class RecordingListener : public StatusChangedListener<long long> {
public:
    void onStarted() override { note([this] { ++started; }); }
    void onPaused() override { note([this] { ++paused; }); }
    void onResumed() override { note([this] { ++resumed; }); }
    // Captures value by reference, which holds because note runs the change before it returns.
    void onProgress(long long value) override { note([&] { progress = value; }); }
    void onFailed(const char* message) override {
        note([&] {
            failure = message;
            ++failed;
        });
    }
    void onStopped() override { note([this] { ++stopped; }); }
    void onCompleted() override { note([this] { ++completed; }); }

    template <class Predicate>
    bool waitFor(Predicate predicate, std::chrono::seconds timeout = 50s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, predicate);
    }
    // Completion, a stop or a failure message ends the wait; a failure reported with an empty
    // message does not.
    bool waitForEnd() { return waitFor([this] { return completed || stopped || !failure.empty(); }); }
    long long progressNow() {
        std::lock_guard lock(mutex);
        return progress;
    }

    std::mutex mutex;  // protects every field below
    std::condition_variable changed;
    int started = 0, paused = 0, resumed = 0, stopped = 0, completed = 0, failed = 0;
    // Stays -1 until the first progress report.
    long long progress = -1;
    std::string failure;

private:
    template <class Change>
    void note(Change change) {
        std::lock_guard lock(mutex);
        change();
        changed.notify_all();
    }
};

inline EditItem Project(EditInfo info, const std::string& resolution = "160*120") {
    EditItem item(7, &info);
    item.OutputDir = TestDir() + "/out";
    item.Name = "lesson";
    item.Resolution = resolution;
    return item;
}

inline double ProbeSeconds(const std::string& path, const std::string& stream) {
    // atof yields 0 when the probe returns no number.
    return std::atof(ProbeField(path, "stream=duration", stream).c_str());
}

struct TaskRun {
    RecordingListener listener;
    // Declared after the listener, so the task is destroyed first and never outlives the listener
    // it reports to.
    std::unique_ptr<EditTask> task;

    explicit TaskRun(const EditItem& item) : task(std::make_unique<EditTask>(item)) {
        task->addStatusChangedListener(&listener);
    }
    // A task is destroyed only once its Looper has let go of it.
    ~TaskRun() {
        // A running task is cancelled and waited for, so its Looper thread stops calling the
        // listener before either member is destroyed.
        if (task && task->status() == kTaskRunning) {
            task->cancel();
            listener.waitForEnd();
        }
    }
};
