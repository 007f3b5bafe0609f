#pragma once
// Mixes the sound of several devices, each already laid on the recording's sample grid, into
// one stream: output sample i is the sum of every source's sample i, so each keeps its own
// level, and only where the sum would clip does a soft limiter bend it.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"

// Recorder thread only.
class SoundMixer {
public:
    // format: planar float, as the writer takes it.
    SoundMixer(const AudioParams& format, int sources);

    using Sink = std::function<void(AVFrame*)>;
    // The next samples of one source, continuing where its last ones ended. Mixes and
    // writes as far as every source has delivered; a source lagging more than a few seconds
    // behind another (a device that stopped) counts as silent for what it misses.
    void add(int source, const AVFrame* frame, const Sink& write);
    // Writes everything still held, a source's missing samples as silence.
    void flush(const Sink& write);

private:
    void mixUpTo(int64_t end, const Sink& write);
    int64_t endOf(int source) const;

    AudioParams format_;
    // Per source and channel, the samples from mixed_ on that are not yet written.
    std::vector<std::vector<std::deque<float>>> pending_;
    // Per source, samples delivered in all: its sound reaches up to there on the grid.
    std::vector<int64_t> delivered_;
    int64_t mixed_ = 0;  // samples written
};
