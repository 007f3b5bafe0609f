#pragma once
// The process-wide list of generations. Created on first use, lives until the process ends.
// A generation that completes is recorded here, whatever window is open: its project in
// the edit history is marked generated and saved, the task leaves the list, and
// EditHistoryChanged is broadcast, all on the UI thread.
#include <memory>
#include <mutex>
#include <vector>

#include "core/AsynTask.h"
#include "editor/EditTask.h"

class EditTaskList {
public:
    static EditTaskList& instance();

    // A new task for a copy of the project, with the listener added (when given), in the
    // list. The caller starts it with execute(1). The listener hears of the completion
    // after the edit history has recorded it.
    EditTask* createTask(const EditItem& item, StatusChangedListener<long long>* listener);
    // Clears the caller's pointer; a task of the list is cancelled and leaves the list. The
    // task object stays valid (its Looper may still be ending, and listeners still get
    // onStopped), so a stale pointer never dangles.
    void removeTask(EditTask*& task);
    // The task generating the project with this id, or null.
    EditTask* findTask(int editItemId);
    // Whether a generation is running or paused.
    bool hasActiveTask();
    // Cancels every running or paused generation and waits, at most timeoutMs, until each
    // has stopped and removed its unfinished file (for quitting). False on time-out. The
    // tasks stay valid as after removeTask. Not on a task's own thread.
    bool cancelAll(int timeoutMs);

private:
    class CompletionRecorder;

    EditTaskList() = default;
    // UI thread: the task completed its project's file.
    void recordCompletion(EditTask* task);

    std::mutex mutex_;  // protects tasks_, removed_ and recorders_
    std::vector<std::unique_ptr<EditTask>> tasks_;
    std::vector<std::unique_ptr<EditTask>> removed_;  // kept: their threads may still use them
    // One per task ever created, kept as long as the tasks.
    std::vector<std::unique_ptr<CompletionRecorder>> recorders_;
};
