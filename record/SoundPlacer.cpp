/*
 * Lays one device's frames on the recording's sample grid: for each part of a frame the timeline
 * counts, it compares written_ with the sample where that part belongs. A large difference is
 * fixed at once with silence or by dropping samples; a small one is smoothed and corrected a few
 * samples per frame by dropping or repeating. padTo fills silence up to an end, and every write
 * goes through the sink and adds to written_.
 */
#include "record/SoundPlacer.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

namespace {

// A gap or overlap this large is a hole in the device's stream, or a jump of its clock:
// put right at once. Smaller differences are timestamp jitter or clock drift.
constexpr int64_t kHoleUs = 80000;
// Differences within this are left alone; beyond it one sample in kMaxCorrectionShare is
// dropped or repeated until they are back inside.
constexpr double kToleranceUs = 1500;
constexpr int kMaxCorrectionShare = 250;
// Weight of each frame in the smoothed difference: over about half a second of frames.
constexpr double kSmoothing = 0.04;
// The recording's sound starts mid-waveform; a short rise instead of a step keeps it from
// clicking.
constexpr int kFadeInMs = 10;

}  // namespace

SoundPlacer::SoundPlacer(const AudioParams& format) : format_(format) {}

int64_t SoundPlacer::samplesAt(int64_t recordingUs) const {
    return av_rescale(recordingUs, format_.sampleRate, 1000000);
}

void SoundPlacer::place(const AVFrame* frame, int64_t captureUs, const RecordingTimeline& timeline,
                        const Sink& write) {
    const int rate = format_.sampleRate;
    const int64_t endUs = captureUs + av_rescale(frame->nb_samples, 1000000, rate);
    // 1500 µs at 48000 Hz is 72 samples.
    const double tolerance = kToleranceUs * rate / 1e6;
    for (const RecordingTimeline::Piece& piece : timeline.pieces(captureUs, endUs)) {
        int first = static_cast<int>(av_rescale(piece.captureStartUs - captureUs, rate, 1000000));
        int last = static_cast<int>(av_rescale(piece.captureEndUs - captureUs, rate, 1000000));
        first = std::clamp(first, 0, frame->nb_samples);
        last = std::clamp(last, first, frame->nb_samples);
        // Positive means more is written than the timeline expects here (an overlap), negative
        // means a gap. Example at 48000 Hz: 48000 written and a piece starting at 1.2 s, sample
        // 57600, gives -9600.
        const int64_t error = written_ - samplesAt(piece.recordingStartUs);
        // Until aligned_ is set, or beyond the hole threshold (3840 samples at 48000 Hz), the
        // difference is fixed at once.
        if (!aligned_ || std::llabs(error) > av_rescale(kHoleUs, rate, 1000000)) {
            if (error < 0) writeSilence(-error, write);
            // An overlap is dropped from the piece's start, at most the whole piece.
            const int drop = static_cast<int>(std::min<int64_t>(std::max<int64_t>(error, 0), last - first));
            first += drop;
            aligned_ = true;
            lateSamples_ = 0;
        } else {
            // The smoothed value moves 4 % of the way to this frame's error.
            lateSamples_ += (static_cast<double>(error) - lateSamples_) * kSmoothing;
            // Example: a 1024-sample piece allows 1024 / 250 + 1 = 5 samples of correction.
            const int most = (last - first) / kMaxCorrectionShare + 1;
            if (lateSamples_ > tolerance && last - first > most) {
                const int drop = std::min(most, static_cast<int>(lateSamples_ - tolerance) + 1);
                first += drop;
                corrected_ += drop;
                lateSamples_ -= drop;
            } else if (lateSamples_ < -tolerance && last > first) {
                const int repeat = std::min(most, static_cast<int>(-lateSamples_ - tolerance) + 1);
                writeRepeated(frame, first, repeat, write);
                corrected_ -= repeat;
                lateSamples_ += repeat;
            }
        }
        writeSamples(frame, first, last - first, write);
    }
}

void SoundPlacer::padTo(int64_t recordingUs, const Sink& write) {
    const int64_t missing = samplesAt(recordingUs) - written_;
    if (missing > 0) writeSilence(missing, write);
}

FramePtr SoundPlacer::makeFrame(int samples) const {
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->nb_samples = samples;
    frame->format = format_.sampleFormat;
    frame->sample_rate = format_.sampleRate;
    av_channel_layout_default(&frame->ch_layout, format_.channels);
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    return frame;
}

void SoundPlacer::writeSamples(const AVFrame* frame, int first, int count, const Sink& write) {
    // A failed allocation writes nothing and leaves written_ behind, so the next place sees the
    // shortfall in its error.
    if (count <= 0) return;
    FramePtr piece = makeFrame(count);
    if (!piece) return;
    av_samples_copy(piece->extended_data, frame->extended_data, 0, first, count,
                    format_.channels, format_.sampleFormat);
    fadeIn(piece.get());
    write(piece.get());
    written_ += count;
}

void SoundPlacer::fadeIn(AVFrame* piece) {
    // Example: at 48000 Hz the ramp covers 480 samples, gain 0 at the first and rising by 1/480
    // each.
    const int64_t fadeSamples = int64_t{kFadeInMs} * format_.sampleRate / 1000;
    // Only planar float is faded. soundWritten_ counts only samples passed through here, not
    // silence or repeats, so the ramp lands on the device's first real samples.
    if (soundWritten_ >= fadeSamples || !av_sample_fmt_is_planar(format_.sampleFormat) ||
        av_get_packed_sample_fmt(format_.sampleFormat) != AV_SAMPLE_FMT_FLT) {
        soundWritten_ += piece->nb_samples;
        return;
    }
    for (int i = 0; i < piece->nb_samples && soundWritten_ + i < fadeSamples; ++i) {
        const float gain = static_cast<float>(soundWritten_ + i) / static_cast<float>(fadeSamples);
        for (int c = 0; c < format_.channels; ++c) reinterpret_cast<float*>(piece->extended_data[c])[i] *= gain;
    }
    soundWritten_ += piece->nb_samples;
}

void SoundPlacer::writeRepeated(const AVFrame* frame, int index, int count, const Sink& write) {
    FramePtr piece = makeFrame(count);
    if (!piece) return;
    for (int i = 0; i < count; ++i)
        av_samples_copy(piece->extended_data, frame->extended_data, i, index, 1, format_.channels,
                        format_.sampleFormat);
    write(piece.get());
    written_ += count;
}

void SoundPlacer::writeSilence(int64_t count, const Sink& write) {
    // Chunks keep each frame small however long the gap.
    constexpr int kChunk = 4096;
    while (count > 0) {
        const int samples = static_cast<int>(std::min<int64_t>(count, kChunk));
        FramePtr piece = makeFrame(samples);
        if (!piece) return;
        av_samples_set_silence(piece->extended_data, 0, samples, format_.channels,
                               format_.sampleFormat);
        write(piece.get());
        written_ += samples;
        count -= samples;
    }
}
