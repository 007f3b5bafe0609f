#pragma once
// Listening to a microphone for its test or a page's meter: a thread of its own
// ("rec/mictest") reads the opened microphone, keeps the loudness of the latest frame for a
// meter, and, for a test, hands the sound, converted, to the process's sound output so the
// user hears it. With noise suppression on, what is measured and heard is what a recording
// would keep.
#include <atomic>
#include <memory>
#include <thread>

#include "editor/AudioFrameGetter.h"
#include "media/FFmpegPtr.h"

class AudioOutput;
class AudioResampler;
class DShowReader;
class FrameQueue;
class NoiseSuppressor;

class MicrophoneMonitor : public AudioFrameGetter {
public:
    // The reader must be open with its decoder; the monitor closes it when it stops.
    // playBack: the sound is played too (a test; a page's meter only listens).
    MicrophoneMonitor(std::unique_ptr<DShowReader> microphone, bool playBack);
    // Stops playing and reading and waits for the thread. UI thread.
    ~MicrophoneMonitor() override;
    MicrophoneMonitor(const MicrophoneMonitor&) = delete;
    MicrophoneMonitor& operator=(const MicrophoneMonitor&) = delete;

    // Takes the sound output and starts reading. UI thread.
    void Start();
    // Peak of the latest frame, 0 to 1. Any thread.
    double level() const { return level_.load(); }
    // Noise suppression on what is measured and played, from the next frame on; off when
    // made. Any thread.
    void setNoiseSuppression(bool on) { suppressNoise_ = on; }

    // Sound output thread.
    AVFrame* getAudioFrame() override;

private:
    void Run();
    void hear(AVFrame* frame);

    std::unique_ptr<DShowReader> microphone_;  // used by the thread only
    std::unique_ptr<NoiseSuppressor> suppressor_;  // the same; null when the format forbids
    std::unique_ptr<AudioResampler> resampler_;  // the same; null without play-back or format
    FramePtr converted_;  // the same
    // Converted sound waiting for the output; the thread drops sound rather than wait when
    // the output is behind (a test must never stall the microphone).
    std::unique_ptr<FrameQueue> queue_;
    std::atomic<double> level_{0};
    std::atomic<bool> suppressNoise_{false};
    std::atomic<bool> running_{false};
    const bool playBack_;
    std::shared_ptr<AudioOutput> output_;  // shared with the editor's preview; null before Start
    std::thread thread_;
};
