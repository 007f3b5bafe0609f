/*
 * Supplies a history row with the data of one edit project. The project is looked up by id in the
 * data store on each call rather than held, so a removed project gives empty text, no duration and
 * no generation. bindItem records the id, the first video of the first lane and the cover path
 * derived from it before the base class binds the row. Generation is refused with a message when
 * the project has no fragments or a needed file is missing.
 */
#include "ui/history/EditItemController.h"

#include <filesystem>

#include "app/Folders.h"
#include "app/PathUtil.h"
#include "editor/EditTaskList.h"
#include "store/DataStore.h"
#include "ui/editor/CMediaEditorWnd.h"
#include "store/EditHistory.h"

namespace {

bool FileExists(const std::string& path) {
    std::error_code error;
    // With an error code, a missing path, a folder or an access error all count as absent, without
    // throwing.
    return std::filesystem::is_regular_file(path, error);
}

// The first clip of the first lane, when it is a video rather than a picture.
std::string SourceVideoOf(const EditItem& item) {
    if (item.Info.Lanes.empty() || !item.Info.Lanes.front()) return {};
    const MediaLane& lane = *item.Info.Lanes.front();
    if (lane.Fragments.empty() || lane.Fragments.front()->isPicture()) return {};
    return lane.Fragments.front()->Video.VideoPath;
}

}  // namespace

void EditItemController::bindItem(int index) {
    const auto& items = DataStore::instance().editHistory().Items;
    // An index out of range binds nothing: id 0, and no source or cover.
    const EditItem* bound = index >= 0 && size_t(index) < items.size() ? items[size_t(index)].get()
                                                                       : nullptr;
    itemId_ = bound ? bound->Id : 0;
    sourcePath_ = bound ? SourceVideoOf(*bound) : std::string();
    coverPath_.clear();
    if (!sourcePath_.empty()) {
        std::string baseName;
        SplitFileName(sourcePath_, &baseName, nullptr);
        // The cover is named from the source's base name with an "e" prefix, so projects that
        // share a source video share one cover file, which MakeCover then makes only once.
        coverPath_ = GetCoverDir() + "/e" + baseName + ".png";
    }
    HistoryItemController::bindItem(index);
}

EditItem* EditItemController::item() const {
    // Searching by id keeps the row pointing at its project after other items are removed and
    // indexes shift.
    for (const auto& entry : DataStore::instance().editHistory().Items)
        if (entry->Id == itemId_) return entry.get();
    return nullptr;
}

std::string EditItemController::outputPath() const {
    const EditItem* project = item();
    return project ? project->GetOutputPath() : std::string();
}

std::string EditItemController::nameText() const {
    const EditItem* project = item();
    return project ? project->Name : std::string();
}

std::optional<int64_t> EditItemController::timelineDurationMs() const {
    const EditItem* project = item();
    if (!project) return std::nullopt;
    return project->Info.duration();
}

std::string EditItemController::timeText() const {
    const EditItem* project = item();
    return "编辑时间：" + (project ? project->EditTime : std::string());
}

EditTask* EditItemController::findGenerationTask() const {
    return EditTaskList::instance().findTask(itemId_);
}

bool EditItemController::isGenerated() const {
    const EditItem* project = item();
    return project && project->EditComplete != 0;
}

void EditItemController::deleteRecord() { DataStore::instance().editHistory().Remove(itemId_); }

void EditItemController::onUploaded() {
    if (EditItem* project = item()) {
        // Marks the upload done and saves the project at once; nothing happens if the project is
        // gone.
        project->UploadComplete = 1;
        project->Save();
    }
}

bool EditItemController::checkFiles(std::string* missing) const {
    const EditItem* project = item();
    if (!project) return false;
    std::vector<std::string> needed;
    // Only the first fragment of each lane and the caption file are checked, and the first missing
    // path is the one reported.
    for (const auto& lane : project->Info.Lanes)
        if (lane && !lane->Fragments.empty()) needed.push_back(lane->Fragments.front()->Video.VideoPath);
    if (project->Info.Caption && !project->Info.Caption->Path.empty())
        needed.push_back(project->Info.Caption->Path);
    for (const std::string& path : needed) {
        if (FileExists(path)) continue;
        if (missing) *missing = path;
        return false;
    }
    return true;
}

EditTask* EditItemController::startGeneration(StatusChangedListener<long long>* listener) {
    const EditItem* project = item();
    if (!project || !project->Info.hasFragments()) {
        Say("该编辑没有可剪辑的视频片段");
        return nullptr;
    }
    std::string missing;
    if (!checkFiles(&missing)) {
        Say(missing + "丢失，无法生成目标文件");
        return nullptr;
    }
    return EditTaskList::instance().createTask(*project, listener);
}

long long EditItemController::generationTotal() const {
    const EditItem* project = item();
    return project ? project->Info.duration() : 0;
}

bool EditItemController::createEditorWindow() { return OpenMediaEditor(item()) != nullptr; }
