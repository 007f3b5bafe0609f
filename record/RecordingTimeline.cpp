/*
 * Stores each stretch as capture start, end and the recording time at its start, each new one
 * continuing where the last ended, so mapping a capture instant adds its offset inside its
 * stretch.
 */
#include "record/RecordingTimeline.h"

#include <algorithm>

void RecordingTimeline::start(int64_t nowUs) {
    if (running()) return;
    // Example: a first stretch [1 s, 4 s) then a start at 6 s gives [6 s, open) at recording 3 s;
    // capture 7 s maps to 4 s, capture 5 s to nothing.
    const int64_t recordingUs =
        stretches_.empty() ? 0
                           : stretches_.back().recordingUs + stretches_.back().endUs -
                                 stretches_.back().startUs;
    // A clock that stepped back must not make stretches overlap.
    if (!stretches_.empty()) nowUs = std::max(nowUs, stretches_.back().endUs);
    stretches_.push_back({nowUs, kOpen, recordingUs});
}

void RecordingTimeline::stop(int64_t nowUs) {
    if (!running()) return;
    // A clock that stepped back gives an empty stretch, never a negative one.
    stretches_.back().endUs = std::max(nowUs, stretches_.back().startUs);
}

std::optional<int64_t> RecordingTimeline::map(int64_t captureUs) const {
    for (const Stretch& stretch : stretches_)
        if (captureUs >= stretch.startUs && captureUs < stretch.endUs)
            return stretch.recordingUs + captureUs - stretch.startUs;
    return std::nullopt;
}

int64_t RecordingTimeline::durationUs(int64_t nowUs) const {
    if (stretches_.empty()) return 0;
    const Stretch& last = stretches_.back();
    // The open stretch ends at nowUs, but not before its start.
    const int64_t end = last.endUs == kOpen ? std::max(nowUs, last.startUs) : last.endUs;
    return last.recordingUs + end - last.startUs;
}

std::vector<RecordingTimeline::Piece> RecordingTimeline::pieces(int64_t fromUs, int64_t toUs) const {
    std::vector<Piece> result;
    for (const Stretch& stretch : stretches_) {
        const int64_t start = std::max(fromUs, stretch.startUs);
        const int64_t end = std::min(toUs, stretch.endUs);
        if (start < end) result.push_back({start, end, stretch.recordingUs + start - stretch.startUs});
    }
    return result;
}
