#pragma once
// Recordings in progress, in "RecordingJournal.xml" in the cache folder, so that a
// recording cut short by a crash or a power cut is found and recovered at the next start.
// The single-instance lock (app/InstanceLock.h) sits beside it, so that one program at a
// time recovers from it.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct JournalEntry {
    std::string finalPath;  // the name the user chose
    std::string tempPath;   // the file being written
    int64_t startTime = 0;  // seconds since 1970
};

// Any thread; every change is written at once, in one step.
class RecordingJournal {
public:
    explicit RecordingJournal(std::string path);
    // The journal of the user's cache folder.
    static RecordingJournal& instance();

    bool add(const JournalEntry& entry);
    // Removes the entry of that temporary file.
    bool remove(const std::string& tempPath);
    std::vector<JournalEntry> entries() const;

private:
    std::vector<JournalEntry> load() const;
    bool save(const std::vector<JournalEntry>& entries) const;

    std::string path_;
    mutable std::mutex mutex_;  // orders reads and writes of the file
};
