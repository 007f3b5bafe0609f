/*
 * Implements the project timeline: deep copies through each lane's clone, lookups and edits across
 * lanes, and the flattening of all lanes into one from a start time; placement inside a lane is
 * left to MediaLane.
 */
#include "store/EditInfo.h"

#include <algorithm>

EditInfo::EditInfo(const EditInfo& other) : Caption(other.Caption) {
    Lanes.reserve(other.Lanes.size());
    for (const auto& lane : other.Lanes) Lanes.push_back(lane->clone());
}

EditInfo& EditInfo::operator=(const EditInfo& other) {
    // Builds a deep copy first and then move-assigns it, reusing the copy constructor.
    if (this != &other) *this = EditInfo(other);
    return *this;
}

std::unique_ptr<EditInfo> EditInfo::clone() const { return std::make_unique<EditInfo>(*this); }

void EditInfo::assign(const EditInfo& other) { *this = other; }

EditFragment* EditInfo::fragmentAt(int t) {
    for (const auto& lane : Lanes)
        for (const auto& fragment : lane->Fragments)
            if (fragment->LaneTime <= t && t <= fragment->end()) return fragment.get();
    return nullptr;
}

void EditInfo::removeFragment(const EditFragment& f) {
    // f is usually one of our own fragments: keep what identifies it before deleting any.
    const int laneTime = f.LaneTime, fileTime = f.FileTime, duration = f.Duration;
    const std::string path = f.Video.VideoPath;
    for (const auto& lane : Lanes) {
        auto& fragments = lane->Fragments;
        auto match = std::find_if(fragments.begin(), fragments.end(), [&](const auto& g) {
            return g->LaneTime == laneTime && g->FileTime == fileTime &&
                   g->Duration == duration && g->Video.VideoPath == path;
        });
        if (match != fragments.end()) fragments.erase(match);
    }
}

bool EditInfo::hasFragments() const {
    return std::any_of(Lanes.begin(), Lanes.end(),
                       [](const auto& lane) { return !lane->Fragments.empty(); });
}

int64_t EditInfo::duration() const {
    int64_t longest = 0;
    for (const auto& lane : Lanes) longest = std::max(longest, lane->end());
    return longest;
}

void EditInfo::rippleDelete(int a, int b, int lane) {
    if (a >= b) return;
    for (size_t i = 0; i < Lanes.size(); ++i)
        if (lane < 0 || static_cast<size_t>(lane) == i) Lanes[i]->removeRange(a, b);
}

void EditInfo::shiftAll(int delta) {
    for (const auto& lane : Lanes)
        for (const auto& fragment : lane->Fragments)
            fragment->LaneTime = static_cast<int>(int64_t{fragment->LaneTime} + delta);
}

std::unique_ptr<MediaLane> EditInfo::flattenLanes(int wantVideo, int wantAudio, int from) const {
    auto flat = std::make_unique<MediaLane>(std::string(), wantVideo, wantAudio);
    for (const auto& lane : Lanes) {
        for (const auto& fragment : lane->Fragments) {
            bool wanted = (fragment->EnableVideo && wantVideo) || (fragment->EnableAudio && wantAudio);
            if (!wanted || fragment->end() <= from) continue;
            // Fragments starting at or after from are copied whole; only one that straddles from
            // is trimmed.
            if (fragment->LaneTime >= from) {
                flat->insertFragment(*fragment);
                continue;
            }
            EditFragment trimmed = *fragment;
            trimmed.LaneTime = from;
            // Trims the front off. Example: LaneTime 1000, FileTime 500, Duration 3000 and from
            // 2000 give LaneTime 2000, FileTime 1500, Duration 2000.
            trimmed.FileTime = static_cast<int>(int64_t{fragment->FileTime} + from - fragment->LaneTime);
            trimmed.Duration = static_cast<int>(fragment->end() - from);
            flat->insertFragment(trimmed);
        }
    }
    return flat;
}
