/*
 * Keeps the recording list and its id counter in memory and mirrors them to the XML file. The
 * constructor loads once, and Add and Remove change the list under the mutex and rewrite the whole
 * file through saveLocked while still holding it. SetUploaded changes only memory, and items
 * returns a copy so callers can iterate without the lock.
 */
#include "store/RecordHistory.h"

#include <algorithm>
#include <utility>

#include "app/Folders.h"
#include "core/Log.h"
#include "platform/FileTime.h"
#include "store/IdCounter.h"
#include "store/TimeText.h"
#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

using tinyxml2::XMLElement;

namespace {

// The local creation time of the file as the history writes it; empty when unreadable.
std::string FileTimeText(const std::string& path) {
    int64_t created = 0;
    if (!GetFileCreationTime(path, &created)) return {};
    return FormatLocalTime(created);
}

}  // namespace

RecordHistory::RecordHistory(std::string filePath) : filePath_(std::move(filePath)) {
    tinyxml2::XMLDocument document;
    const XMLElement* root = XmlLoadRoot(document, filePath_);
    if (!root) return;
    XmlReadInt(lastId_, root, "LastId");
    const XMLElement* items = XmlFindElement(root, "Items");
    if (!items) return;
    for (const XMLElement* entry = items->FirstChildElement(); entry;
         entry = entry->NextSiblingElement()) {
        RecordItem item;
        // An entry without an ID element is skipped; one with an ID but missing other elements is
        // kept with those fields at their defaults.
        if (!XmlReadInt(item.ID, entry, "ID")) continue;
        XmlReadString(item.FilePath, entry, "FilePath");
        XmlReadString(item.CoverPath, entry, "CoverPath");
        XmlReadString(item.RecordTime, entry, "RecordTime");
        items_.push_back(std::move(item));
    }
}

// Runs on the thread that finished the recording.
std::optional<RecordItem> RecordHistory::Add(const std::string& filePath) {
    // Read outside the lock: the file system may be slow.
    std::string recordTime = FileTimeText(filePath);
    std::string coverFolder = GetCacheDir();
    std::lock_guard lock(mutex_);
    // The counter advances before the time check, and the file is saved either way, so a failed
    // read still stores the new LastId and the next Add gets a fresh id.
    lastId_ = NextId(lastId_);
    std::optional<RecordItem> added;
    if (recordTime.empty()) {
        LogWarning("store", "cannot read the creation time of %s", filePath.c_str());
    } else {
        added = RecordItem{lastId_, filePath,
                           coverFolder + "/Cover/r" + std::to_string(lastId_) + ".png", recordTime};
        // Inserted at the front so the list stays newest first.
        items_.insert(items_.begin(), *added);
    }
    saveLocked();
    return added;
}

void RecordHistory::Remove(int id) {
    std::lock_guard lock(mutex_);
    auto match = std::find_if(items_.begin(), items_.end(),
                              [id](const RecordItem& item) { return item.ID == id; });
    if (match != items_.end()) items_.erase(match);
    // Saves even when no item matched, which rewrites the same content.
    saveLocked();
}

void RecordHistory::SetUploaded(int id) {
    std::lock_guard lock(mutex_);
    for (RecordItem& item : items_)
        if (item.ID == id) item.Uploaded = 1;
}

bool RecordHistory::Save() const {
    std::lock_guard lock(mutex_);
    return saveLocked();
}

// The caller must hold mutex_; Save, Add and Remove take it first, so two threads never write the
// file at once.
bool RecordHistory::saveLocked() const {
    XmlFileWriter writer(filePath_);
    XMLElement* root = writer.addRoot("Root");
    XmlWriteInt(root, "LastId", lastId_);
    XMLElement* items = root->InsertNewChildElement("Items");
    for (const RecordItem& item : items_) {
        XMLElement* entry = items->InsertNewChildElement("Item");
        XmlWriteInt(entry, "ID", item.ID);
        XmlWriteString(entry, "FilePath", item.FilePath);
        XmlWriteString(entry, "CoverPath", item.CoverPath);
        XmlWriteString(entry, "RecordTime", item.RecordTime);
    }
    return writer.Save();
}

std::vector<RecordItem> RecordHistory::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

int RecordHistory::lastId() const {
    std::lock_guard lock(mutex_);
    return lastId_;
}
