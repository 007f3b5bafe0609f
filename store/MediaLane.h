#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/EditFragment.h"

// One lane of the timeline: fragments sorted by LaneTime that do not overlap (except the
// short overlap splitAt can leave near a fragment's start). A fragment's flags are the
// lane's flags, limited to the streams its file has.
class MediaLane {
public:
    MediaLane() = default;
    MediaLane(std::string laneName, int enableVideo, int enableAudio);
    // Copies are deep: every fragment with its own VideoInfo.
    MediaLane(const MediaLane& other);
    MediaLane& operator=(const MediaLane& other);
    MediaLane(MediaLane&&) = default;
    MediaLane& operator=(MediaLane&&) = default;

    std::unique_ptr<MediaLane> clone() const;

    // Adds copies of the parts of f's span that no fragment of this lane covers yet; the
    // fragments already here never change. f stays the caller's.
    void insertFragment(const EditFragment& f);
    // Removes [a, b) from the lane and closes the gap; with a == b, only cuts the fragments
    // that contain a in their interior. Nothing happens when a > b.
    void removeRange(int a, int b);
    // Cuts the first fragment that contains t in its interior into two meeting at t.
    void splitAt(int t);
    // Trims (or extends) the start of the fragment at index to durationMs, within
    // resizeStart's limits, while its LaneTime stays; every later fragment moves by the
    // change, so the lane keeps no gap and gets no overlap. Returns the move applied to the
    // later fragments (negative: left).
    int rippleResizeStart(size_t index, int durationMs);
    void setEnableVideo(int enable);
    void setEnableAudio(int enable);

    // End of the last fragment, 0 for an empty lane.
    int64_t end() const;

    std::vector<std::unique_ptr<EditFragment>> Fragments;
    std::string LaneName;  // shown in the timeline
    int EnableVideo = 1;   // 1: the lane's picture is used
    int EnableAudio = 1;   // 1: the lane's sound is used

private:
    // A fragment of this lane's file material, flagged as the lane says.
    std::unique_ptr<EditFragment> makePiece(const VideoInfo& video, int64_t laneTime,
                                            int64_t fileTime, int64_t duration) const;
    void applyFlags(EditFragment& fragment) const;
    // Inserts before the first fragment that starts later, keeping the order.
    void insertSorted(std::unique_ptr<EditFragment> piece);
};
