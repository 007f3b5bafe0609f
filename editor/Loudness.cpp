#include "editor/Loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A clip whose voice is barely there is raised at most this much, so that a recording of
// room noise alone does not come out as a roar.
constexpr double kMaxGainDb = 30;
// The limiter works on samples; the true peak between them and the AAC encoder's overshoot
// (at the generation's low bit rate, 2 to 3 dB on a voice raised 16 dB) take more; each
// decibel more also costs loudness, as the limiter takes it off the voice.
constexpr double kLimiterMarginDb = 3;

}  // namespace

LoudnessMeter::LoudnessMeter(int channels, int sampleRate) : channels_(channels) {
    if (channels > 0 && sampleRate > 0)
        state_ = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                              EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
}

LoudnessMeter::~LoudnessMeter() {
    if (state_) ebur128_destroy(&state_);
}

void LoudnessMeter::add(const AVFrame* frame) {
    if (!state_ || frame->nb_samples <= 0 || frame->ch_layout.nb_channels != channels_) return;
    // The library takes interleaved samples.
    std::vector<float> interleaved(static_cast<size_t>(frame->nb_samples) * static_cast<size_t>(channels_));
    for (int c = 0; c < channels_; ++c) {
        const auto* samples = reinterpret_cast<const float*>(frame->extended_data[c]);
        for (int i = 0; i < frame->nb_samples; ++i)
            interleaved[static_cast<size_t>(i * channels_ + c)] = samples[i];
    }
    ebur128_add_frames_float(state_, interleaved.data(), static_cast<size_t>(frame->nb_samples));
}

std::optional<double> LoudnessMeter::integratedLufs() const {
    double loudness = 0;
    if (!state_ || ebur128_loudness_global(state_, &loudness) != EBUR128_SUCCESS || !std::isfinite(loudness))
        return std::nullopt;
    return loudness;
}

std::optional<double> LoudnessMeter::truePeakDbtp() const {
    double highest = 0;
    for (int c = 0; state_ && c < channels_; ++c) {
        double peak = 0;
        if (ebur128_true_peak(state_, static_cast<unsigned>(c), &peak) == EBUR128_SUCCESS)
            highest = std::max(highest, peak);
    }
    if (highest <= 0) return std::nullopt;
    return 20 * std::log10(highest);
}

LoudnessPlan PlanLoudness(std::optional<double> integratedLufs, std::optional<double> truePeakDbtp) {
    LoudnessPlan plan;
    if (!integratedLufs) return plan;
    plan.gainDb = std::min(kTargetLoudnessLufs - *integratedLufs, kMaxGainDb);
    plan.limit = truePeakDbtp && *truePeakDbtp + plan.gainDb > kTruePeakCeilingDbtp - kLimiterMarginDb;
    return plan;
}

std::string LoudnessFilters(const LoudnessPlan& plan) {
    if (plan.gainDb == 0 && !plan.limit) return {};
    char filters[160];
    int length = snprintf(filters, sizeof filters, "volume=%.2fdB", plan.gainDb);
    if (plan.limit) {
        // Looking 5 ms ahead; the delay that adds is taken out again, so the sound keeps its
        // place beside the pictures.
        const double limit = std::pow(10.0, (kTruePeakCeilingDbtp - kLimiterMarginDb) / 20);
        snprintf(filters + length, sizeof filters - static_cast<size_t>(length),
                 ",alimiter=limit=%.4f:attack=5:release=100:level=false:latency=true", limit);
    }
    return filters;
}
