#pragma once
#include <cstdint>
#include <memory>

#include "store/VideoInfo.h"

// One stretch of one media file placed on a lane: it shows [FileTime, FileTime + Duration)
// of the file at [LaneTime, LaneTime + Duration) of the timeline. All times are ms.
struct EditFragment {
    // Shortest fragment of a media file that a resize or split leaves, ms.
    static constexpr int kMinDurationMs = 100;

    int LaneTime = 0;     // start on the timeline
    int FileTime = 0;     // start inside the file
    int Duration = 0;     // length
    int EnableVideo = 0;  // 1: its picture is used; only when the file has a video stream
    int EnableAudio = 0;  // 1: its sound is used; only when the file has an audio stream
    VideoInfo Video;      // the file; each fragment holds its own copy

    // A fragment whose flags follow the file's streams.
    static std::unique_ptr<EditFragment> makeFragment(const VideoInfo& video, int laneTime,
                                                      int fileTime, int duration);
    std::unique_ptr<EditFragment> clone() const;

    // End on the timeline; 64-bit so that stored extremes cannot overflow.
    int64_t end() const { return int64_t{LaneTime} + Duration; }
    bool isPicture() const { return Video.IsPicture != 0; }

    // Right edge dragged: LaneTime and FileTime stay. A media fragment keeps at least
    // kMinDurationMs and does not run past the end of its file.
    void resizeEnd(int durationMs);
    // Left edge dragged: the end on the timeline and the end in the file stay. At least
    // kMinDurationMs (pictures too); a media fragment cannot start before its file.
    void resizeStart(int durationMs);

    bool operator==(const EditFragment&) const = default;
};
