#pragma once
// The list of uploads, mirrored in "UploadHistory.xml" (the last id handed out and, per
// task, its id and file path); each task keeps its own state file. One per process.
// UI thread only, except that a removal's history write arrives through RunOnUiThread.
#include "net/UploadTask.h"

#include <memory>
#include <string>
#include <vector>

class UploadManager {
public:
    // Loads the history file and every task it lists.
    explicit UploadManager(std::string historyFilePath);

    // The task for the file (byte-for-byte path match), created when there is none; the
    // history file is written in both cases.
    UploadTask* getOrCreateTask(const std::string& filePath);
    UploadTask* findTask(const std::string& filePath) const;
    // Takes the task out of the list, deletes its task file and stops it; the history file
    // is written on the UI thread once the stop has been carried out.
    void removeTask(int id);
    void saveHistory();
    // Whether an upload is sending.
    bool hasRunningTask() const;
    // Pauses every upload that is sending; each keeps its progress in its task file.
    void pauseAll();

    const std::vector<std::unique_ptr<UploadTask>>& tasks() const { return tasks_; }
    int lastId() const { return lastId_; }

private:
    std::string historyFilePath_;
    int lastId_ = 0;
    std::vector<std::unique_ptr<UploadTask>> tasks_;
    // Removed tasks stay alive: their Looper may still be finishing the stop.
    std::vector<std::unique_ptr<UploadTask>> removed_;
};

// The process's manager, loaded from GetSettingDir() + "/UploadHistory.xml" on first use.
UploadManager& GetUploadManager();
