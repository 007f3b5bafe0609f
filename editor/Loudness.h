#pragma once
// Loudness normalisation of a generated video: the whole sound is measured first (integrated
// loudness after ITU-R BS.1770 / EBU R128, and the true peak, with libebur128), then one gain
// brings it to the target, and a limiter holds the true peak down only where the gain would
// push it past the ceiling. A silent project gets no gain and stays silent.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/frame.h>
}

#include <ebur128.h>

#include <optional>
#include <string>

// What streaming platforms play at.
inline constexpr double kTargetLoudnessLufs = -16;
inline constexpr double kTruePeakCeilingDbtp = -1;

// Used by one thread at a time.
class LoudnessMeter {
public:
    LoudnessMeter(int channels, int sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    bool ready() const { return state_ != nullptr; }
    // Planar float frames of the meter's channels and rate.
    void add(const AVFrame* frame);
    // Integrated loudness in LUFS; nothing for silence (nothing above the absolute gate).
    std::optional<double> integratedLufs() const;
    // The highest true peak of any channel, in dBTP; nothing for digital silence.
    std::optional<double> truePeakDbtp() const;

private:
    ebur128_state* state_ = nullptr;
    int channels_;
};

// What to do with a measured sound.
struct LoudnessPlan {
    double gainDb = 0;
    bool limit = false;  // the gain alone would put the true peak past the ceiling
};
LoudnessPlan PlanLoudness(std::optional<double> integratedLufs, std::optional<double> truePeakDbtp);

// The filters that carry the plan out, to go before a resampler (empty for a plan that
// changes nothing).
std::string LoudnessFilters(const LoudnessPlan& plan);
