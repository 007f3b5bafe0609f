#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/RecordItem.h"

// Every finished recording ("RecordHistory.xml", root "Root"), newest first. The recorder
// adds from its own thread while the history page lists and removes on the UI thread, so
// every member is serialised by one lock; readers get copies.
class RecordHistory {
public:
    // Shown by the caller when Add cannot read the recording's file time.
    static constexpr const char* kFileTimeError = "获取文件时间失败";

    explicit RecordHistory(std::string filePath);  // loads

    // Registers a finished recording (path as UTF-8) and saves. The id is used up even when
    // the file's creation time cannot be read; then no item is listed and the result is
    // empty. Any thread.
    std::optional<RecordItem> Add(const std::string& filePath);
    // Drops the first item with that id and saves; the recording and its cover stay.
    void Remove(int id);
    bool Save() const;
    // Marks a listed recording as uploaded (kept in memory only).
    void SetUploaded(int id);

    std::vector<RecordItem> items() const;  // newest first
    int lastId() const;
    const std::string& filePath() const { return filePath_; }

private:
    bool saveLocked() const;

    const std::string filePath_;
    mutable std::mutex mutex_;  // protects items_ and lastId_, and orders the file's writes
    std::vector<RecordItem> items_;
    int lastId_ = 0;
};
