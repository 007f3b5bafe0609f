/*
 * Posts each task notification as a UI-thread closure carrying the serial current when it was
 * queued. attach and detach bump the serial, so older closures do nothing. Progress uses one flag
 * so at most one progress closure waits at a time, and it reads the newest value when it runs.
 */
#include "ui/history/TaskEventRelay.h"

#include <utility>

#include "core/UiDispatcher.h"

TaskEventRelay::TaskEventRelay(EventSink onEvent, ProgressSink onProgress)
    : shared_(std::make_shared<Shared>()) {
    shared_->onEvent = std::move(onEvent);
    shared_->onProgress = std::move(onProgress);
}

// Detaching makes every closure still queued stale.
TaskEventRelay::~TaskEventRelay() { detach(); }

void TaskEventRelay::attach(AsynTask<long long>* task) {
    detach();
    if (!task) return;
    task_ = task;
    // A stale progress closure returns before clearing the flag, so it is reset here or the new
    // task's progress would never be posted.
    shared_->progressQueued = false;
    task->addStatusChangedListener(this);
}

void TaskEventRelay::detach() {
    // Removal waits for a notification in progress, so none is posted after it.
    if (task_) task_->removeStatusChangedListener(this);
    task_ = nullptr;
    // Bumped after removal, so every closure queued from the old task compares unequal and is
    // dropped.
    ++shared_->serial;
}

void TaskEventRelay::post(TaskEvent event, std::string text) {
    std::shared_ptr<Shared> shared = shared_;
    const unsigned serial = shared->serial;
    // The closure owns Shared, so it may run after the relay is gone; the destructor's detach has
    // bumped the serial by then.
    RunOnUiThread([shared, serial, event, text = std::move(text)] {
        if (shared->serial == serial) shared->onEvent(event, text);
    });
}

void TaskEventRelay::onProgress(long long value) {
    shared_->latestProgress = value;
    // exchange returns the previous flag; if a closure already waits, it will read latestProgress,
    // so nothing more is posted.
    if (shared_->progressQueued.exchange(true)) return;
    std::shared_ptr<Shared> shared = shared_;
    const unsigned serial = shared->serial;
    RunOnUiThread([shared, serial] {
        if (shared->serial != serial) return;
        // Cleared before the sink reads the value, so an update arriving meanwhile queues a new
        // closure rather than being lost.
        shared->progressQueued = false;
        shared->onProgress(shared->latestProgress);
    });
}
