/*
 * Keeps no entries in memory: add, remove and entries each reload the file under the mutex, change
 * the list and rewrite it whole. The file is the only state, so every call sees the latest write.
 */
#include "store/RecordingJournal.h"

#include <algorithm>

#include "app/Folders.h"
#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

RecordingJournal::RecordingJournal(std::string path) : path_(std::move(path)) {}

RecordingJournal& RecordingJournal::instance() {
    // A function-local static, built on the first call with the cache folder as it is then; later
    // calls return the same object.
    static RecordingJournal journal(GetCacheDir() + "/RecordingJournal.xml");
    return journal;
}

bool RecordingJournal::add(const JournalEntry& entry) {
    std::lock_guard lock(mutex_);
    std::vector<JournalEntry> entries = load();
    entries.push_back(entry);
    return save(entries);
}

bool RecordingJournal::remove(const std::string& tempPath) {
    std::lock_guard lock(mutex_);
    std::vector<JournalEntry> entries = load();
    // Every entry with that temporary path goes, not only the first, and the file is rewritten
    // even when none matched.
    std::erase_if(entries, [&](const JournalEntry& e) { return e.tempPath == tempPath; });
    return save(entries);
}

std::vector<JournalEntry> RecordingJournal::entries() const {
    std::lock_guard lock(mutex_);
    return load();
}

std::vector<JournalEntry> RecordingJournal::load() const {
    std::vector<JournalEntry> entries;
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = XmlLoadRoot(document, path_);
    if (!root) return entries;
    for (auto* item = root->FirstChildElement("Recording"); item;
         item = item->NextSiblingElement("Recording")) {
        JournalEntry entry;
        XmlReadString(entry.finalPath, item, "FinalPath");
        XmlReadString(entry.tempPath, item, "TempPath");
        XmlReadInt64(entry.startTime, item, "StartTime");
        // Entries with an empty TempPath are dropped; since remove matches on that path, every
        // kept entry can be removed.
        if (!entry.tempPath.empty()) entries.push_back(entry);
    }
    return entries;
}

bool RecordingJournal::save(const std::vector<JournalEntry>& entries) const {
    XmlFileWriter writer(path_);
    tinyxml2::XMLElement* root = writer.addRoot("RecordingJournal");
    for (const JournalEntry& entry : entries) {
        tinyxml2::XMLElement* item = root->InsertNewChildElement("Recording");
        XmlWriteString(item, "FinalPath", entry.finalPath);
        XmlWriteString(item, "TempPath", entry.tempPath);
        XmlWriteInt64(item, "StartTime", entry.startTime);
    }
    return writer.Save();
}
