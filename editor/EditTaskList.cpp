#include "editor/EditTaskList.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "core/BroadcastCenter.h"
#include "core/Log.h"
#include "core/UiDispatcher.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"

// Hears a task's completion on its Looper thread and hands it to the UI thread. Listening
// before anyone else, its record is in the edit history before another listener's
// completion reaches the UI thread.
class EditTaskList::CompletionRecorder : public StatusChangedListener<long long> {
public:
    CompletionRecorder(EditTaskList* list, EditTask* task) : list_(list), task_(task) {}
    void onCompleted() override {
        RunOnUiThread([list = list_, task = task_] { list->recordCompletion(task); });
    }

private:
    EditTaskList* list_;
    EditTask* task_;  // never destroyed while the list lives
};

EditTaskList& EditTaskList::instance() {
    static EditTaskList* list = new EditTaskList;  // lives until the process ends
    return *list;
}

EditTask* EditTaskList::createTask(const EditItem& item, StatusChangedListener<long long>* listener) {
    auto task = std::make_unique<EditTask>(item);
    auto recorder = std::make_unique<CompletionRecorder>(this, task.get());
    task->addStatusChangedListener(recorder.get());
    if (listener) task->addStatusChangedListener(listener);
    std::lock_guard lock(mutex_);
    recorders_.push_back(std::move(recorder));
    tasks_.push_back(std::move(task));
    return tasks_.back().get();
}

void EditTaskList::recordCompletion(EditTask* task) {
    const int id = task->item().Id;
    if (!DataStore::instance().editHistory().MarkGenerated(id))
        LogWarning("editor", "generated project %d is not in the edit history", id);
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(tasks_.begin(), tasks_.end(),
                                  [task](const auto& entry) { return entry.get() == task; });
        // Done: nothing to cancel, and a row finds the project's upload instead.
        if (found != tasks_.end()) {
            removed_.push_back(std::move(*found));
            tasks_.erase(found);
        }
    }
    BroadcastCenter::instance().Send(EditHistoryChanged);
    std::string finished = task->outputPath();
    BroadcastCenter::instance().Send(GenerationFinished, &finished);
}

void EditTaskList::removeTask(EditTask*& task) {
    EditTask* removed = task;
    task = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(tasks_.begin(), tasks_.end(),
                                  [removed](const auto& entry) { return entry.get() == removed; });
        if (found == tasks_.end()) return;
        removed_.push_back(std::move(*found));
        tasks_.erase(found);
    }
    // Outside the lock: without a Looper, onStop and its listeners run right here.
    removed->cancel();
}

EditTask* EditTaskList::findTask(int editItemId) {
    std::lock_guard lock(mutex_);
    for (const auto& task : tasks_)
        if (task->item().Id == editItemId) return task.get();
    return nullptr;
}

bool EditTaskList::hasActiveTask() {
    std::lock_guard lock(mutex_);
    for (const auto& task : tasks_)
        if (task->status() == kTaskRunning || task->status() == kTaskPaused) return true;
    return false;
}

namespace {

// Counts the cancelled tasks that have ended, whichever way they end.
class EndCounter : public StatusChangedListener<long long> {
public:
    void onStopped() override { count(); }
    void onCompleted() override { count(); }
    void onFailed(const char*) override { count(); }
    bool waitFor(int ended, int timeoutMs) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return ended_ >= ended; });
    }

private:
    void count() {
        std::lock_guard lock(mutex_);
        ++ended_;
        changed_.notify_all();
    }
    std::mutex mutex_;  // protects ended_
    std::condition_variable changed_;
    int ended_ = 0;
};

}  // namespace

bool EditTaskList::cancelAll(int timeoutMs) {
    std::vector<EditTask*> active;
    {
        std::lock_guard lock(mutex_);
        for (const auto& task : tasks_)
            if (task->status() == kTaskRunning || task->status() == kTaskPaused)
                active.push_back(task.get());
    }
    EndCounter counter;
    for (EditTask* task : active) task->addStatusChangedListener(&counter);
    for (EditTask* task : active) {
        EditTask* cancelled = task;
        removeTask(cancelled);
    }
    const bool ended = counter.waitFor(static_cast<int>(active.size()), timeoutMs);
    for (EditTask* task : active) task->removeStatusChangedListener(&counter);
    return ended;
}
