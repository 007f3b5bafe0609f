#pragma once
#include <memory>
#include <vector>

#include "store/EditInfo.h"

// Snapshots of a timeline for undo and redo: at most kCapacity deep copies and the index of
// the one the live timeline equals. The editor enables its buttons from canUndo/canRedo.
// UI thread only.
class UndoHistory {
public:
    static constexpr size_t kCapacity = 20;

    // On opening a timeline: [empty, copy of opened] with current 1, so that undo can go
    // back to an empty timeline.
    void reset(const EditInfo& opened);
    // After an edit: drops the redo snapshots (or, at capacity, the oldest), then appends a
    // copy of live and makes it current.
    void commit(const EditInfo& live);
    // Makes live the previous (next) snapshot; false, and live untouched, when there is none.
    bool undo(EditInfo& live);
    bool redo(EditInfo& live);

    bool canUndo() const { return current_ > 0; }
    bool canRedo() const { return current_ + 1 < snapshots_.size(); }
    size_t current() const { return current_; }
    size_t size() const { return snapshots_.size(); }
    const EditInfo& snapshot(size_t index) const { return *snapshots_.at(index); }

private:
    std::vector<std::unique_ptr<EditInfo>> snapshots_;
    size_t current_ = 0;
};
