// The editor's changes to the project: undo steps, deletes, lanes and clips added.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFileInfo>
#include <algorithm>

#include "store/EditItem.h"
#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/editor/MediaEditorController.h"

namespace {

constexpr int kPictureLaneMs = 20000;  // a picture put on the timeline shows this long

// Whether [start, end) of the lane holds no fragment.
bool IsFree(const MediaLane& lane, int64_t start, int64_t end) {
    // A half-open overlap test. A fragment at 1000..3000 leaves [3000, 4000) free, because its end
    // of 3000 is not greater than the start of 3000.
    for (const auto& fragment : lane.Fragments)
        if (fragment->LaneTime < end && fragment->end() > start) return false;
    return true;
}

std::string LaneNameOf(const std::string& path) {
    // completeBaseName drops only the last suffix, so talk.part1.mp4 gives a lane named
    // talk.part1.
    return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

// A lane named after the file, holding the fragment as insertFragment places it.
std::unique_ptr<MediaLane> LaneWith(const VideoInfo& video, int laneTime, int duration) {
    auto lane = std::make_unique<MediaLane>(LaneNameOf(video.VideoPath), 1, 1);
    lane->insertFragment(*EditFragment::makeFragment(video, laneTime, 0, duration));
    return lane;
}

}  // namespace

void MediaEditorController::removeLane(int index) {
    auto& lanes = project_->Info.Lanes;
    // Only an empty lane is removed, matching the menu, which shows removeLane only for empty
    // lanes. An out-of-range index does nothing.
    if (index < 0 || index >= static_cast<int>(lanes.size()) || !lanes[index]->Fragments.empty()) return;
    lanes.erase(lanes.begin() + index);
    lanes_->rebuild(project_->Info);
    commit();
    afterEdit();
}

void MediaEditorController::commit() {
    // The snapshot is recorded before refreshButtons, so canUndo already counts the new step.
    history_.commit(project_->Info);
    refreshButtons();
    project_->Save();
}

void MediaEditorController::undo() {
    if (!history_.undo(project_->Info)) return;
    // The restored model may have a different logo and different lanes, so the player, lane list
    // and timeline layout are all rebuilt from it.
    if (player_) player_->setLogo(project_->Info.Caption ? &*project_->Info.Caption : nullptr);
    lanes_->rebuild(project_->Info);
    if (timeline_) timeline_->relayout();
    refreshButtons();
    project_->Save();  // the file follows what the user sees
    afterEdit();
}

void MediaEditorController::redo() {
    // Uses the same restore steps as undo.
    if (!history_.redo(project_->Info)) return;
    if (player_) player_->setLogo(project_->Info.Caption ? &*project_->Info.Caption : nullptr);
    lanes_->rebuild(project_->Info);
    if (timeline_) timeline_->relayout();
    refreshButtons();
    project_->Save();
    afterEdit();
}

void MediaEditorController::refreshButtons() {
    if (revokeBtn_) revokeBtn_->setEnabled(history_.canUndo());
    if (recoverBtn_) recoverBtn_->setEnabled(history_.canRedo());
}

void MediaEditorController::deleteSelected() {
    if (timeline_ && timeline_->selected()) {
        project_->Info.removeFragment(*timeline_->selected());
        timeline_->clearSelection();
        timeline_->relayout();
    }
    // Commits and refreshes even when nothing was selected.
    commit();
    afterEdit();
}

void MediaEditorController::rippleDelete() {
    if (!timeline_) return;
    const bool allLanes = rippleAllLanes_ && rippleAllLanes_->isChecked();
    int a = 0, b = 0;
    // A marked range takes precedence over the selected fragment. With neither, nothing changes
    // and no undo step is made.
    if (timeline_->hasMarkedRange()) {
        a = timeline_->markStart();
        b = timeline_->markEnd();
    } else if (const EditFragment* fragment = timeline_->selected()) {
        a = fragment->LaneTime;
        b = static_cast<int>(fragment->end());
    } else {
        return;
    }
    // A range with nothing selected closes every lane, as the cut does.
    const int lane = allLanes ? -1 : timeline_->selectedLane();
    // The model closes the gap first, then the timeline closes the same range in its own view.
    project_->Info.rippleDelete(a, b, lane);
    timeline_->closeRange(a, b);
    commit();
    afterEdit();
}

void MediaEditorController::onLogoEdited(const CaptionItem& item) {
    auto& caption = project_->Info.Caption;
    if (!caption || caption->Path != item.Path) return;  // not the logo the project shows
    caption = item;
    if (player_) player_->setLogo(&*caption);
    // Saved at once, but committed only when logoCommit_ fires. Each call restarts the 600 ms
    // wait, so a run of edits becomes one undo step.
    project_->Save();
    logoCommit_.start();
}

void MediaEditorController::addMediaLane(const VideoInfo& video) {
    // The new lane starts at 0 and goes after every existing lane.
    insertLane(LaneWith(video, 0, video.IsPicture ? kPictureLaneMs : video.Duration),
               static_cast<int>(project_->Info.Lanes.size()));
}

void MediaEditorController::addToTimeline(const VideoInfo& video) {
    const int duration = video.IsPicture ? kPictureLaneMs : video.Duration;
    const int cursor = timeline_ ? timeline_->cursor() : 0;
    const int lane = timeline_ ? timeline_->selectedLane() : -1;
    // With no selected lane, the clip starts at the play head on a new last lane, and insertLane
    // makes the undo step.
    if (lane < 0) {
        insertLane(LaneWith(video, cursor, duration), static_cast<int>(project_->Info.Lanes.size()));
        afterEdit();
        return;
    }
    MediaLane& target = *project_->Info.Lanes[lane];
    // Example: with the play head at 5000, a 20000 ms picture tests [5000, 25000). A fragment at
    // 10000..12000 in that range sends the clip to the lane's end instead.
    const int64_t start = IsFree(target, cursor, int64_t{cursor} + duration) ? cursor : target.end();
    target.insertFragment(*EditFragment::makeFragment(video, static_cast<int>(start), 0, duration));
    lanes_->rebuild(project_->Info);
    commit();
    afterEdit();
}

void MediaEditorController::insertHeadClip(const VideoInfo& video) {
    // Everything moves later by the clip's length first. For example, an 8000 ms clip moves a
    // fragment at 0 to 8000, which frees the start for the new first lane.
    project_->Info.shiftAll(video.Duration);
    insertLane(LaneWith(video, 0, video.Duration), 0);
}

void MediaEditorController::appendTailClip(const VideoInfo& video) {
    // Starts at the project's current duration, so the clip plays after everything else.
    insertLane(LaneWith(video, static_cast<int>(project_->Info.duration()), video.Duration),
               static_cast<int>(project_->Info.Lanes.size()));
}

void MediaEditorController::insertLane(std::unique_ptr<MediaLane> lane, int index) {
    auto& lanes = project_->Info.Lanes;
    // The index is clamped into 0..size, so an index past the end appends the lane.
    lanes.insert(lanes.begin() + std::clamp(index, 0, static_cast<int>(lanes.size())), std::move(lane));
    lanes_->rebuild(project_->Info);
    if (timeline_) timeline_->relayout();
    // Only the clock is refreshed here; callers run afterEdit themselves where they need it.
    commit();
    refreshTimeLabel();
}
