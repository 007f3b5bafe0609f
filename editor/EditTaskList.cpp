#include "editor/EditTaskList.h"

#include <algorithm>

EditTaskList& EditTaskList::instance() {
    static EditTaskList* list = new EditTaskList;  // lives until the process ends
    return *list;
}

EditTask* EditTaskList::createTask(const EditItem& item, StatusChangedListener<long long>* listener) {
    auto task = std::make_unique<EditTask>(item);
    if (listener) task->addStatusChangedListener(listener);
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    return tasks_.back().get();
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
