#pragma once
// Lays captured sound onto the recording's sample grid by the time each sample was
// captured, on the same clock as the pictures: sound captured before the start or during a
// pause is cut at those instants, a late start or a hole in the device's stream becomes
// silence, and a device clock running a little fast or slow is pulled back continuously by
// dropping or repeating single samples, far below what anyone can hear.
#include <cstdint>
#include <functional>

#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"
#include "record/RecordingTimeline.h"

// Recorder thread only.
class SoundPlacer {
public:
    // format: the writer's sound format; planar (one plane per channel) or packed.
    explicit SoundPlacer(const AudioParams& format);

    // Receives each piece of sound to write, in order; the placer keeps the frame.
    using Sink = std::function<void(AVFrame*)>;
    // frame: sound in the writer's format whose first sample was captured at captureUs.
    void place(const AVFrame* frame, int64_t captureUs, const RecordingTimeline& timeline,
               const Sink& write);
    // Silence up to recordingUs (the end of the pictures), so that sound lasts as long.
    void padTo(int64_t recordingUs, const Sink& write);

    int64_t samplesWritten() const { return written_; }
    // Samples dropped (positive) or repeated (negative) to follow the clock.
    int64_t samplesCorrected() const { return corrected_; }

private:
    int64_t samplesAt(int64_t recordingUs) const;
    void writeSamples(const AVFrame* frame, int first, int count, const Sink& write);
    // Planar float: the first sound written rises from silence instead of stepping.
    void fadeIn(AVFrame* piece);
    void writeRepeated(const AVFrame* frame, int index, int count, const Sink& write);
    void writeSilence(int64_t count, const Sink& write);
    FramePtr makeFrame(int samples) const;

    AudioParams format_;
    int64_t written_ = 0;        // samples handed to the writer
    int64_t corrected_ = 0;
    bool aligned_ = false;       // the first sound has been put in place
    int64_t soundWritten_ = 0;   // samples of captured sound written (not silence)
    double lateSamples_ = 0;     // smoothed: written_ minus where the sound belongs
};
