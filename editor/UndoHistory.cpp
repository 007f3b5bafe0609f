/*
 * The snapshot list behind undo and redo: commit trims and appends, while undo and redo move
 * current_ one step and copy that snapshot into live.
 */
#include "editor/UndoHistory.h"

void UndoHistory::reset(const EditInfo& opened) {
    snapshots_.clear();
    snapshots_.push_back(std::make_unique<EditInfo>());
    snapshots_.push_back(opened.clone());
    current_ = 1;
}

void UndoHistory::commit(const EditInfo& live) {
    if (!snapshots_.empty() && current_ + 1 == snapshots_.size()) {
        // At capacity the oldest goes first, so 20 snapshots stay 20 after the push; below the
        // top, the redo snapshots go instead.
        if (snapshots_.size() >= kCapacity) snapshots_.erase(snapshots_.begin());
    } else if (!snapshots_.empty()) {
        snapshots_.erase(snapshots_.begin() + static_cast<std::ptrdiff_t>(current_) + 1,
                         snapshots_.end());
    }
    snapshots_.push_back(live.clone());
    current_ = snapshots_.size() - 1;
}

bool UndoHistory::undo(EditInfo& live) {
    if (!canUndo()) return false;
    --current_;
    live.assign(*snapshots_[current_]);
    return true;
}

bool UndoHistory::redo(EditInfo& live) {
    if (!canRedo()) return false;
    ++current_;
    live.assign(*snapshots_[current_]);
    return true;
}
