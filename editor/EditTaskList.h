#pragma once
// The process-wide list of generations. Created on first use, lives until the process ends.
#include <memory>
#include <mutex>
#include <vector>

#include "core/AsynTask.h"
#include "editor/EditTask.h"

class EditTaskList {
public:
    static EditTaskList& instance();

    // A new task for a copy of the project, with the listener added (when given), in the
    // list. The caller starts it with execute(1).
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
    EditTaskList() = default;

    std::mutex mutex_;  // protects tasks_ and removed_
    std::vector<std::unique_ptr<EditTask>> tasks_;
    std::vector<std::unique_ptr<EditTask>> removed_;  // kept: their threads may still use them
};
