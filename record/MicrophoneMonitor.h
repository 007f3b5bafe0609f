#pragma once
// Listening to a microphone for its test: a thread of its own ("rec/mictest") reads the
// opened microphone, keeps the loudness of the latest frame for a meter, and hands the
// sound, converted, to the process's sound output so the user hears it.
#include <atomic>
#include <memory>
#include <thread>

#include "editor/AudioFrameGetter.h"

class AudioOutput;
class AudioResampler;
class DShowReader;
class FrameQueue;

class MicrophoneMonitor : public AudioFrameGetter {
public:
    // The reader must be open with its decoder; the monitor closes it when it stops.
    explicit MicrophoneMonitor(std::unique_ptr<DShowReader> microphone);
    // Stops playing and reading and waits for the thread. UI thread.
    ~MicrophoneMonitor() override;
    MicrophoneMonitor(const MicrophoneMonitor&) = delete;
    MicrophoneMonitor& operator=(const MicrophoneMonitor&) = delete;

    // Takes the sound output and starts reading. UI thread.
    void Start();
    // Peak of the latest frame, 0 to 1. Any thread.
    double level() const { return level_.load(); }

    // Sound output thread.
    AVFrame* getAudioFrame() override;

private:
    void Run();

    std::unique_ptr<DShowReader> microphone_;  // used by the thread only
    std::unique_ptr<AudioResampler> resampler_;  // null when the format is unknown
    // Converted sound waiting for the output; the thread drops sound rather than wait when
    // the output is behind (a test must never stall the microphone).
    std::unique_ptr<FrameQueue> queue_;
    std::atomic<double> level_{0};
    std::atomic<bool> running_{false};
    std::shared_ptr<AudioOutput> output_;  // shared with the editor's preview; null before Start
    std::thread thread_;
};
