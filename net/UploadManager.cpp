/*
 * Loads the upload history at construction, keeping tasks in file order, and rewrites the whole
 * history file whenever a task is fetched, created or removed. Removed tasks move to removed_ and
 * stay owned there, since their stop may still be running. The history write for a removal is
 * posted to the UI thread from the callback given to discard.
 */
#include "net/UploadManager.h"

#include "app/Folders.h"
#include "core/UiDispatcher.h"
#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

#include <algorithm>
#include <utility>

UploadManager::UploadManager(std::string historyFilePath)
    : historyFilePath_(std::move(historyFilePath)) {
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = XmlLoadRoot(document, historyFilePath_);
    if (!root) return;
    XmlReadInt(lastId_, root, "LastId");
    const tinyxml2::XMLElement* items = XmlFindElement(root, "Items");
    for (const tinyxml2::XMLElement* item = items ? items->FirstChildElement() : nullptr; item;
         item = item->NextSiblingElement()) {
        int id = 0;
        // Items without an ID are skipped; a missing FilePath gives an empty path.
        if (!XmlReadInt(id, item, "ID")) continue;
        std::string filePath;
        XmlReadString(filePath, item, "FilePath");
        tasks_.push_back(std::make_unique<UploadTask>(id, filePath));
    }
}

UploadTask* UploadManager::findTask(const std::string& filePath) const {
    for (const auto& task : tasks_)
        if (task->filePath() == filePath) return task.get();
    return nullptr;
}

UploadTask* UploadManager::getOrCreateTask(const std::string& filePath) {
    UploadTask* task = findTask(filePath);
    if (!task) {
        // Pre-increment: with no LastId in the file the first id is 1, and lastId_ is saved so ids
        // are not reused after a restart.
        tasks_.push_back(std::make_unique<UploadTask>(++lastId_, filePath));
        task = tasks_.back().get();
    }
    // Written even when the task already existed.
    saveHistory();
    return task;
}

void UploadManager::removeTask(int id) {
    auto found = std::find_if(tasks_.begin(), tasks_.end(),
                              [id](const auto& task) { return task->id() == id; });
    if (found == tasks_.end()) return;
    // Moved before the erase so the task stays owned and its pointer stays valid for the discard
    // callback.
    removed_.push_back(std::move(*found));
    tasks_.erase(found);
    UploadTask* task = removed_.back().get();
    // saveHistory reads tasks_, which belongs to the UI thread, so the callback hops there instead
    // of writing from wherever discard completes.
    task->discard([this] { RunOnUiThread([this] { saveHistory(); }); });
    task->cancel();
}

void UploadManager::saveHistory() {
    XmlFileWriter writer(historyFilePath_);
    tinyxml2::XMLElement* root = writer.addRoot("Root");
    XmlWriteInt(root, "LastId", lastId_);
    tinyxml2::XMLElement* items = root->InsertNewChildElement("Items");
    for (const auto& task : tasks_) {
        tinyxml2::XMLElement* item = items->InsertNewChildElement("Item");
        XmlWriteInt(item, "ID", task->id());
        XmlWriteString(item, "FilePath", task->filePath());
    }
    writer.Save();
}

bool UploadManager::hasRunningTask() const {
    for (const auto& task : tasks_)
        if (task->status() == kTaskRunning) return true;
    return false;
}

void UploadManager::pauseAll() {
    for (const auto& task : tasks_)
        if (task->status() == kTaskRunning) task->pause();
}

UploadManager& GetUploadManager() {
    // Never destroyed: upload Loopers may still run while the process ends.
    static UploadManager* instance = new UploadManager(GetSettingDir() + "/UploadHistory.xml");
    return *instance;
}
