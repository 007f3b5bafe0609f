/*
 * Gives a meter level for an audio frame. FramePeakLevel reduces the sample format to its packed
 * form and scans either each planar channel or the one interleaved buffer. PlanePeak chooses each
 * format's full scale and centre for Peak, and the result is capped at 1.
 */
#include "record/MicLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

// Peak of count samples of type T, scaled so that full scale is 1. Unsigned 8-bit samples
// are centred on 128.
template <class T>
double Peak(const uint8_t* data, int count, double fullScale, double centre = 0) {
    const T* samples = reinterpret_cast<const T*>(data);
    double peak = 0;
    // For 8-bit samples, 0 lies 128 from the centre, so it reads 128/128 = 1.
    for (int i = 0; i < count; ++i) peak = std::max(peak, std::fabs(double(samples[i]) - centre));
    return peak / fullScale;
}

double PlanePeak(AVSampleFormat packed, const uint8_t* data, int count) {
    switch (packed) {
    case AV_SAMPLE_FMT_U8: return Peak<uint8_t>(data, count, 128.0, 128.0);
    case AV_SAMPLE_FMT_S16: return Peak<int16_t>(data, count, 32768.0);
    case AV_SAMPLE_FMT_S32: return Peak<int32_t>(data, count, 2147483648.0);
    case AV_SAMPLE_FMT_FLT: return Peak<float>(data, count, 1.0);
    case AV_SAMPLE_FMT_DBL: return Peak<double>(data, count, 1.0);
    default: return 0;
    }
}

}  // namespace

double FramePeakLevel(const AVFrame* frame) {
    if (!frame || frame->nb_samples <= 0) return 0;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    // A frame without a channel count is read as mono.
    const int channels = std::max(1, frame->ch_layout.nb_channels);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    double peak = 0;
    if (av_sample_fmt_is_planar(format)) {
        for (int c = 0; c < channels && c < AV_NUM_DATA_POINTERS && frame->extended_data[c]; ++c)
            peak = std::max(peak, PlanePeak(packed, frame->extended_data[c], frame->nb_samples));
    } else if (frame->extended_data && frame->extended_data[0]) {
        // Interleaved channels share one buffer, so 480 stereo samples are 960 values.
        peak = PlanePeak(packed, frame->extended_data[0], frame->nb_samples * channels);
    }
    // Float samples may pass full scale; 1.5 reads 1.
    return std::min(peak, 1.0);
}
