/*
 * Keeps one timeline lane's fragments in LaneTime order and edits them: a clip goes only into free
 * time, a range is cut out with its gap closed, a fragment is split at a time, or a start is
 * trimmed while later fragments shift. Every new piece comes from makePiece, so it takes the
 * lane's flags limited to its file's streams, the same rule setEnableVideo and setEnableAudio
 * reapply to all fragments.
 */
#include "store/MediaLane.h"

#include <algorithm>
#include <utility>

MediaLane::MediaLane(std::string laneName, int enableVideo, int enableAudio)
    : LaneName(std::move(laneName)), EnableVideo(enableVideo), EnableAudio(enableAudio) {}

MediaLane::MediaLane(const MediaLane& other)
    : LaneName(other.LaneName), EnableVideo(other.EnableVideo), EnableAudio(other.EnableAudio) {
    Fragments.reserve(other.Fragments.size());
    for (const auto& fragment : other.Fragments) Fragments.push_back(fragment->clone());
}

MediaLane& MediaLane::operator=(const MediaLane& other) {
    // Copies into a temporary, then move-assigns, so a clone that throws leaves this lane as it
    // was.
    if (this != &other) *this = MediaLane(other);
    return *this;
}

std::unique_ptr<MediaLane> MediaLane::clone() const { return std::make_unique<MediaLane>(*this); }

void MediaLane::applyFlags(EditFragment& fragment) const {
    fragment.EnableVideo = EnableVideo && fragment.Video.hasVideo() ? 1 : 0;
    fragment.EnableAudio = EnableAudio && fragment.Video.hasAudio() ? 1 : 0;
}

std::unique_ptr<EditFragment> MediaLane::makePiece(const VideoInfo& video, int64_t laneTime,
                                                   int64_t fileTime, int64_t duration) const {
    auto piece = EditFragment::makeFragment(video, static_cast<int>(laneTime),
                                            static_cast<int>(fileTime), static_cast<int>(duration));
    applyFlags(*piece);
    return piece;
}

void MediaLane::insertSorted(std::unique_ptr<EditFragment> piece) {
    auto later = std::find_if(Fragments.begin(), Fragments.end(), [&](const auto& existing) {
        return existing->LaneTime > piece->LaneTime;
    });
    // Inserting before the first later start puts a piece after any fragments with the same
    // LaneTime.
    Fragments.insert(later, std::move(piece));
}

void MediaLane::insertFragment(const EditFragment& f) {
    const int64_t start = f.LaneTime;
    const int64_t end = f.end();
    const int64_t offset = int64_t{f.FileTime} - start;
    std::vector<std::unique_ptr<EditFragment>> pieces;
    // A span of zero or negative length (a damaged project file) must not become a piece.
    auto addPiece = [&](int64_t from, int64_t to) {
        if (from < to) pieces.push_back(makePiece(f.Video, from, from + offset, to - from));
    };
    // Example: the lane holds [100,200) and [300,400), and f spans [50,350) from file time 10, so
    // offset is -40. The pieces are [50,100) from file 10 and [200,300) from file 160, and the
    // loop stops because 400 passes 350.
    int64_t pos = start;
    for (const auto& existing : Fragments) {
        if (existing->end() <= pos) continue;
        if (pos < existing->LaneTime) addPiece(pos, std::min<int64_t>(end, existing->LaneTime));
        pos = existing->end();
        if (pos >= end) break;
    }
    if (pos < end) addPiece(pos, end);
    // Pieces are gathered during the walk and inserted afterwards, since inserting into Fragments
    // inside the range-for would invalidate its iterator.
    for (auto& piece : pieces) insertSorted(std::move(piece));
}

void MediaLane::removeRange(int a, int b) {
    if (a > b) return;
    const int64_t d = int64_t{b} - a;
    std::vector<std::unique_ptr<EditFragment>> rebuilt;
    rebuilt.reserve(Fragments.size() + 1);
    for (auto& fragment : Fragments) {
        const int64_t start = fragment->LaneTime;
        const int64_t end = fragment->end();
        // Example: a=100 and b=300 with a fragment [50,400) from file 0 gives [50,100) from file
        // 0, plus a piece at 300 from file 250 lasting 100, which the shift below moves to 100.
        if (end <= a || start >= b) {
            rebuilt.push_back(std::move(fragment));
            continue;
        }
        // Pieces take the lane's flags: a lane switched off stays off after a cut.
        const VideoInfo& video = fragment->Video;
        if (start < a) rebuilt.push_back(makePiece(video, start, fragment->FileTime, a - start));
        if (end > b)
            rebuilt.push_back(makePiece(video, b, fragment->FileTime + (b - start), end - b));
    }
    Fragments = std::move(rebuilt);
    // Only fragments starting after a move left by b - a; the left part of a cut starts before a
    // and keeps its place.
    for (auto& fragment : Fragments)
        if (fragment->LaneTime > a) fragment->LaneTime = static_cast<int>(fragment->LaneTime - d);
}

void MediaLane::splitAt(int t) {
    auto it = std::find_if(Fragments.begin(), Fragments.end(), [t](const auto& fragment) {
        return fragment->LaneTime < t && t < fragment->end();
    });
    if (it == Fragments.end()) return;
    EditFragment& left = **it;
    const int64_t k = int64_t{t} - left.LaneTime;
    const int64_t oldDuration = left.Duration;
    // oldDuration is read before resizeEnd changes Duration. Example: t=150 on [100,300) from file
    // 20 gives a right piece at 150, from file 70, lasting 150.
    left.resizeEnd(static_cast<int>(k));
    auto right = makePiece(left.Video, t, left.FileTime + k, oldDuration - k);
    Fragments.insert(it + 1, std::move(right));
}

int MediaLane::rippleResizeStart(size_t index, int durationMs) {
    if (index >= Fragments.size()) return 0;
    EditFragment& fragment = *Fragments[index];
    const int laneTime = fragment.LaneTime;
    const int oldDuration = fragment.Duration;
    fragment.resizeStart(durationMs);
    // Undoes whatever resizeStart did to LaneTime, so the fragment keeps its place. Example: 1000
    // ms trimmed to 600 gives delta -400, and every later fragment moves 400 ms left.
    fragment.LaneTime = laneTime;
    const int delta = fragment.Duration - oldDuration;
    for (size_t i = index + 1; i < Fragments.size(); ++i)
        Fragments[i]->LaneTime = static_cast<int>(int64_t{Fragments[i]->LaneTime} + delta);
    return delta;
}

void MediaLane::setEnableVideo(int enable) {
    EnableVideo = enable;
    for (auto& fragment : Fragments) fragment->EnableVideo = enable && fragment->Video.hasVideo();
}

void MediaLane::setEnableAudio(int enable) {
    EnableAudio = enable;
    for (auto& fragment : Fragments) fragment->EnableAudio = enable && fragment->Video.hasAudio();
}

// Relies on the order: the last fragment starts latest, and without overlap it also ends latest.
int64_t MediaLane::end() const { return Fragments.empty() ? 0 : Fragments.back()->end(); }
