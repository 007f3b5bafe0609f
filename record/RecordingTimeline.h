#pragma once
// The recording clock: the stretches of capture time that count as recording time, one per
// start or resume. Pictures and sound map their capture times through the same stretches,
// so a pause cuts both at the same instants whatever the order their frames arrive in.
#include <cstdint>
#include <optional>
#include <vector>

// Recorder thread only.
class RecordingTimeline {
public:
    // Begins a stretch at the capture instant nowUs; nothing while one is open.
    void start(int64_t nowUs);
    // Ends the open stretch at nowUs; nothing when none is open.
    void stop(int64_t nowUs);
    bool running() const { return !stretches_.empty() && stretches_.back().endUs == kOpen; }
    // Recording time (µs from 0) of a capture instant; nothing outside every stretch.
    std::optional<int64_t> map(int64_t captureUs) const;
    // Recording time of the end of the last stretch, or of nowUs while one is open.
    int64_t durationUs(int64_t nowUs) const;

    // A part of a span of capture time that counts, with where it starts in the recording.
    struct Piece {
        int64_t captureStartUs;
        int64_t captureEndUs;
        int64_t recordingStartUs;
    };
    // The parts of [fromUs, toUs) inside stretches, in order.
    std::vector<Piece> pieces(int64_t fromUs, int64_t toUs) const;

private:
    static constexpr int64_t kOpen = INT64_MAX;
    struct Stretch {
        int64_t startUs;
        int64_t endUs;        // kOpen while recording
        int64_t recordingUs;  // recording time at startUs
    };
    std::vector<Stretch> stretches_;
};
