#pragma once
// Carries one task's notifications from the task's thread to a history row on the UI
// thread. Progress is coalesced: while one progress update waits in the UI queue, newer
// values only replace its value, so a fast upload never floods the event queue. Whatever
// was posted before detach() (or before the relay is destroyed) is dropped on arrival, so a
// row that was rebound or removed never sees its old task again.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/AsynTask.h"

enum class TaskEvent {
    Started,    // the Looper began the work
    Paused,     // blocked on the pause gate
    Resumed,    // running again after a pause
    Failed,     // with the reason in the text
    Completed,  // the work is done
};

class TaskEventRelay : public StatusChangedListener<long long> {
public:
    // Both sinks run on the UI thread.
    using EventSink = std::function<void(TaskEvent event, const std::string& text)>;
    using ProgressSink = std::function<void(long long value)>;

    TaskEventRelay(EventSink onEvent, ProgressSink onProgress);
    ~TaskEventRelay() override;

    // UI thread. Listens to task, after letting go of the previous one.
    void attach(AsynTask<long long>* task);
    // UI thread. Stops listening; on return no notification of the old task is in flight.
    void detach();
    AsynTask<long long>* task() const { return task_; }

    // The task's thread.
    void onStarted() override { post(TaskEvent::Started, {}); }
    void onPaused() override { post(TaskEvent::Paused, {}); }
    void onResumed() override { post(TaskEvent::Resumed, {}); }
    void onFailed(const char* message) override { post(TaskEvent::Failed, message ? message : ""); }
    void onCompleted() override { post(TaskEvent::Completed, {}); }
    void onProgress(long long value) override;

private:
    // Shared with the closures in the UI queue, which may outlive the relay.
    struct Shared {
        std::atomic<unsigned> serial{0};  // bumped by attach/detach: older closures are stale
        std::atomic<long long> latestProgress{0};
        std::atomic<bool> progressQueued{false};  // a progress closure waits in the UI queue
        EventSink onEvent;        // UI thread only
        ProgressSink onProgress;  // UI thread only
    };

    void post(TaskEvent event, std::string text);

    std::shared_ptr<Shared> shared_;
    AsynTask<long long>* task_ = nullptr;  // UI thread only
};
