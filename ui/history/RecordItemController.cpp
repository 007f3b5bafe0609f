/*
 * Adapts one RecordItem to the generic history row. It copies the item out of the list's snapshot
 * on bind and maps row actions onto the record history and the recording's file. Those actions are
 * delete, upload done, open in the editor and the file check.
 */
#include "ui/history/RecordItemController.h"

#include <filesystem>

#include "store/DataStore.h"
#include "ui/editor/CMediaEditorWnd.h"
#include "store/RecordHistory.h"

RecordItemController::RecordItemController(CBaseWnd* window, BaseHistoryController* list,
                                           const std::vector<RecordItem>& items)
    : HistoryItemController(window, list), items_(items) {}

void RecordItemController::bindItem(int index) {
    // An index outside the snapshot binds an empty RecordItem instead of reading past the vector.
    item_ = index >= 0 && size_t(index) < items_.size() ? items_[size_t(index)] : RecordItem{};
    HistoryItemController::bindItem(index);
}

std::string RecordItemController::nameText() const {
    std::filesystem::path path(item_.FilePath);
    // Only the last component is shown: "/a/b/lesson.mp4" gives "lesson.mp4".
    return path.filename().string();
}

std::string RecordItemController::timeText() const { return "录制时间：" + item_.RecordTime; }

void RecordItemController::deleteRecord() { DataStore::instance().recordHistory().Remove(item_.ID); }

void RecordItemController::onUploaded() {
    RecordHistory& history = DataStore::instance().recordHistory();
    history.SetUploaded(item_.ID);
    history.Save();
}

bool RecordItemController::checkFiles(std::string* missing) const {
    std::error_code error;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception; a directory at that path also fails.
    if (std::filesystem::is_regular_file(item_.FilePath, error)) return true;
    if (missing) *missing = item_.FilePath;
    return false;
}

bool RecordItemController::createEditorWindow() {
    // True only when the editor window was created.
    return OpenMediaEditor(item_.FilePath, window()) != nullptr;
}
