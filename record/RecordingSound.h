#pragma once
// The recording's sound from one or two devices (a microphone and the computer's sound):
// each placed on the recording clock by its capture times, mixed when there are two.
#include <memory>
#include <vector>

#include "record/RecordingTimeline.h"
#include "record/SoundMixer.h"
#include "record/SoundPlacer.h"

// Recorder thread only.
class RecordingSound {
public:
    RecordingSound(const AudioParams& format, int sources);

    using Sink = SoundPlacer::Sink;
    // frame: sound of `source` in the writer's format, first sample captured at captureUs.
    void place(int source, const AVFrame* frame, int64_t captureUs, const RecordingTimeline& timeline,
               const Sink& write);
    // Every source's sound up to endUs of the recording (silence where it has none), all of
    // it written.
    void finish(int64_t endUs, const Sink& write);

private:
    std::vector<std::unique_ptr<SoundPlacer>> placers_;
    std::unique_ptr<SoundMixer> mixer_;  // null for one source
};
