/*
 * Routes each source's frames through its own SoundPlacer; with one source the placer writes
 * straight to the sink, with more its output goes into the SoundMixer under the source's index.
 */
#include "record/RecordingSound.h"

RecordingSound::RecordingSound(const AudioParams& format, int sources) {
    for (int i = 0; i < sources; ++i) placers_.push_back(std::make_unique<SoundPlacer>(format));
    if (sources > 1) mixer_ = std::make_unique<SoundMixer>(format, sources);
}

void RecordingSound::place(int source, const AVFrame* frame, int64_t captureUs,
                           const RecordingTimeline& timeline, const Sink& write) {
    if (!mixer_) {
        placers_[static_cast<size_t>(source)]->place(frame, captureUs, timeline, write);
        return;
    }
    placers_[static_cast<size_t>(source)]->place(frame, captureUs, timeline, [&](AVFrame* placed) {
        mixer_->add(source, placed, write);
    });
}

void RecordingSound::finish(int64_t endUs, const Sink& write) {
    for (size_t source = 0; source < placers_.size(); ++source) {
        if (!mixer_) {
            placers_[source]->padTo(endUs, write);
            continue;
        }
        placers_[source]->padTo(endUs, [&](AVFrame* placed) {
            mixer_->add(static_cast<int>(source), placed, write);
        });
    }
    // Every source is padded to endUs before the flush, so the mixed stream reaches endUs with
    // each source's missing part as silence.
    if (mixer_) mixer_->flush(write);
}
