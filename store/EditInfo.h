#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "store/CaptionItem.h"
#include "store/MediaLane.h"

// The timeline of a project: lanes in priority order (where two lanes have material at the
// same instant, the lower index wins) and an optional logo. Copies are deep.
class EditInfo {
public:
    EditInfo() = default;
    EditInfo(const EditInfo& other);
    EditInfo& operator=(const EditInfo& other);
    EditInfo(EditInfo&&) = default;
    EditInfo& operator=(EditInfo&&) = default;

    std::unique_ptr<EditInfo> clone() const;
    // Becomes a deep copy of other (undo and redo); assigning itself changes nothing.
    void assign(const EditInfo& other);

    // The first fragment, lanes from index 0, with LaneTime <= t <= its end; null if none.
    EditFragment* fragmentAt(int t);
    // In every lane, deletes the first fragment with f's LaneTime, FileTime, Duration and
    // VideoPath. f may be one of the fragments deleted.
    void removeFragment(const EditFragment& f);
    bool hasFragments() const;
    // The greatest lane end, ms.
    int64_t duration() const;
    // Removes [a, b) from one lane (every lane when lane < 0) and moves what follows there
    // left by b - a, so no gap is left; fragments across a or b are cut. Nothing when a >= b.
    void rippleDelete(int a, int b, int lane);
    // Moves every fragment by delta ms (room for a head clip).
    void shiftAll(int delta);
    // One unnamed lane holding, at every instant from `from` on, the material of the
    // lowest-index lane whose fragment there has its picture (wantVideo) or sound
    // (wantAudio) enabled. Lanes are never mixed.
    std::unique_ptr<MediaLane> flattenLanes(int wantVideo, int wantAudio, int from) const;

    std::vector<std::unique_ptr<MediaLane>> Lanes;  // lane 0 first
    std::optional<CaptionItem> Caption;             // the project's logo, if any
};
