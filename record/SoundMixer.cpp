/*
 * Holds each source's unmixed samples per channel and counts how many each has delivered; add
 * appends a frame and mixes up to the earliest source's end, or to three seconds behind the latest
 * when one lags further. mixUpTo sums the sources in chunks, takes missing samples as silence,
 * limits the sum and writes it; flush mixes up to the latest end.
 */
#include "record/SoundMixer.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

// Devices that hand out their sound in batches are waited for this long.
constexpr int kMaxLagSeconds = 3;
constexpr int kChunkSamples = 4096;
// Below the knee samples pass unchanged; above it they bend smoothly towards full scale.
constexpr float kKnee = 0.9f;

float Limit(float sample) {
    const float magnitude = std::fabs(sample);
    if (magnitude <= kKnee) return sample;
    const float bent = kKnee + (1 - kKnee) * std::tanh((magnitude - kKnee) / (1 - kKnee));
    // Magnitude stays below 1: 1.2 becomes 0.9 + 0.1 × tanh(3) ≈ 0.9995, and 0.95 becomes about
    // 0.946.
    return std::copysign(bent, sample);
}

}  // namespace

SoundMixer::SoundMixer(const AudioParams& format, int sources)
    : format_(format),
      pending_(static_cast<size_t>(sources), std::vector<std::deque<float>>(static_cast<size_t>(format.channels))),
      delivered_(static_cast<size_t>(sources), 0) {}

int64_t SoundMixer::endOf(int source) const { return delivered_[static_cast<size_t>(source)]; }

void SoundMixer::add(int source, const AVFrame* frame, const Sink& write) {
    auto& channels = pending_[static_cast<size_t>(source)];
    int64_t& delivered = delivered_[static_cast<size_t>(source)];
    // Samples of a source that lagged so far that its part was already written as silence.
    const int late = static_cast<int>(std::clamp<int64_t>(mixed_ - delivered, 0, frame->nb_samples));
    for (int c = 0; c < format_.channels; ++c) {
        const auto* samples = reinterpret_cast<const float*>(frame->extended_data[c]);
        channels[static_cast<size_t>(c)].insert(channels[static_cast<size_t>(c)].end(), samples + late,
                                                samples + frame->nb_samples);
    }
    delivered += frame->nb_samples;
    int64_t latest = 0, earliest = INT64_MAX;
    for (size_t s = 0; s < pending_.size(); ++s) {
        latest = std::max(latest, endOf(static_cast<int>(s)));
        earliest = std::min(earliest, endOf(static_cast<int>(s)));
    }
    // Example at 48000 Hz: sources ending at 200000 and 50000 are mixed up to 56000, since 200000
    // minus 144000 is 56000.
    mixUpTo(std::max(earliest, latest - int64_t{kMaxLagSeconds} * format_.sampleRate), write);
}

void SoundMixer::flush(const Sink& write) {
    int64_t latest = mixed_;
    // Starting from mixed_ keeps the end from going below what was written.
    for (size_t s = 0; s < pending_.size(); ++s) latest = std::max(latest, endOf(static_cast<int>(s)));
    mixUpTo(latest, write);
}

void SoundMixer::mixUpTo(int64_t end, const Sink& write) {
    while (mixed_ < end) {
        const int count = static_cast<int>(std::min<int64_t>(end - mixed_, kChunkSamples));
        FramePtr out(av_frame_alloc());
        if (!out) return;
        out->nb_samples = count;
        out->format = format_.sampleFormat;
        out->sample_rate = format_.sampleRate;
        av_channel_layout_default(&out->ch_layout, format_.channels);
        if (av_frame_get_buffer(out.get(), 0) < 0) return;
        for (int c = 0; c < format_.channels; ++c) {
            auto* mixed = reinterpret_cast<float*>(out->extended_data[c]);
            std::fill(mixed, mixed + count, 0.0f);
            for (auto& source : pending_) {
                std::deque<float>& samples = source[static_cast<size_t>(c)];
                // A source with fewer samples than the chunk adds silence for the rest; consumed
                // samples are erased so the next chunk starts at its next sample.
                const int available = static_cast<int>(std::min<size_t>(samples.size(), static_cast<size_t>(count)));
                for (int i = 0; i < available; ++i) mixed[i] += samples[static_cast<size_t>(i)];
                samples.erase(samples.begin(), samples.begin() + available);
            }
            for (int i = 0; i < count; ++i) mixed[i] = Limit(mixed[i]);
        }
        mixed_ += count;
        write(out.get());
    }
}
