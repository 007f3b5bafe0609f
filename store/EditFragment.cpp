/*
 * Builds, copies and resizes a timeline fragment; each resize keeps one edge fixed and clamps the
 * new length against kMinDurationMs and, for media files, against the file's bounds.
 */
#include "store/EditFragment.h"

std::unique_ptr<EditFragment> EditFragment::makeFragment(const VideoInfo& video, int laneTime,
                                                         int fileTime, int duration) {
    auto fragment = std::make_unique<EditFragment>();
    fragment->LaneTime = laneTime;
    fragment->FileTime = fileTime;
    fragment->Duration = duration;
    fragment->EnableVideo = video.hasVideo() ? 1 : 0;
    fragment->EnableAudio = video.hasAudio() ? 1 : 0;
    fragment->Video = video;
    return fragment;
}

std::unique_ptr<EditFragment> EditFragment::clone() const {
    return std::make_unique<EditFragment>(*this);
}

void EditFragment::resizeEnd(int durationMs) {
    if (isPicture()) {
        // A picture has no length of its own, but a span that ends before it starts would
        // break the lane's order.
        Duration = durationMs < 1 ? 1 : durationMs;
        return;
    }
    if (durationMs < kMinDurationMs) {
        Duration = kMinDurationMs;
    } else if (int64_t{FileTime} + durationMs > Video.Duration) {
        Duration = Video.Duration - FileTime;
    } else {
        Duration = durationMs;
    }
}

void EditFragment::resizeStart(int durationMs) {
    int64_t duration = durationMs < kMinDurationMs ? kMinDurationMs : durationMs;
    if (!isPicture() && duration > int64_t{FileTime} + Duration)
        duration = int64_t{FileTime} + Duration;
    // Both ends are taken before Duration changes. Example: LaneTime 5000, FileTime 1000, Duration
    // 4000 asked for 6000 is capped at 5000, giving LaneTime 4000 and FileTime 0.
    int64_t laneEnd = end();
    int64_t fileEnd = int64_t{FileTime} + Duration;
    Duration = static_cast<int>(duration);
    LaneTime = static_cast<int>(laneEnd - duration);
    FileTime = static_cast<int>(fileEnd - duration);  // a picture's may become negative
}
