#pragma once
// Builders and a compact view of lanes for the timeline model tests.
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "store/EditInfo.h"

// A fragment as (LaneTime, FileTime, Duration).
struct Span {
    int laneTime, fileTime, duration;
    bool operator==(const Span&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Span& s) {
    return out << "[" << s.laneTime << "+" << s.duration << " @" << s.fileTime << "]";
}

// A 100 s file with picture and sound.
inline VideoInfo MediaFile(const std::string& path = "/m/a.mp4", int durationMs = 100000) {
    return VideoInfo{path, 1, 1, durationMs, 0};
}

inline VideoInfo SoundFile(const std::string& path = "/m/s.m4a") {
    return VideoInfo{path, 0, 1, 100000, 0};
}

inline VideoInfo PictureFile(const std::string& path = "/m/p.png") {
    return VideoInfo{path, 1, 0, 40, 1};
}

// A lane holding the spans as they are (no insertion rules), flags as the lane says.
inline std::unique_ptr<MediaLane> LaneOf(const std::vector<Span>& spans,
                                         const VideoInfo& video = MediaFile()) {
    auto lane = std::make_unique<MediaLane>("lane", 1, 1);
    for (const Span& s : spans)
        lane->Fragments.push_back(
            EditFragment::makeFragment(video, s.laneTime, s.fileTime, s.duration));
    return lane;
}

inline std::vector<Span> SpansOf(const MediaLane& lane) {
    std::vector<Span> spans;
    for (const auto& f : lane.Fragments) spans.push_back({f->LaneTime, f->FileTime, f->Duration});
    return spans;
}

inline std::vector<std::string> PathsOf(const MediaLane& lane) {
    std::vector<std::string> paths;
    for (const auto& f : lane.Fragments) paths.push_back(f->Video.VideoPath);
    return paths;
}
