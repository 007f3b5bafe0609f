#pragma once
// The process's one sound output: an SDL audio device at 44100 Hz, signed 16-bit
// interleaved stereo, asking for blocks of 441 samples (10 ms). It pulls sound frames from
// its source on the device's thread and keeps what one pull returns beyond the block in a
// FIFO.
//
// Ownership: every user (the editor's preview, the microphone test) holds a shared pointer;
// the device closes when the last one lets go. Users add their own source and remove only
// that one: the source added last is heard, and when it goes the one before it is heard
// again (a microphone test opened over the editor hands the sound back when it closes).
//
// Without a sound device the output still pulls on a wall clock of its own thread
// ("edit/wallclock"), one block every 10 ms, and throws the sound away: the preview's
// picture follows the pulls, so it keeps playing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "editor/AudioFrameGetter.h"
#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"

class AudioOutput {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kBlockSamples = kSampleRate / 100;
    static constexpr int kVolume = 128;  // SDL's full mixing volume

    // The shared output, created and opened on first use. Any thread.
    static std::shared_ptr<AudioOutput> Acquire();
    // The output as it is now (null when no user holds it). For tests.
    static std::shared_ptr<AudioOutput> Current();

    // The format every frame the source returns must have.
    static AudioParams Format() { return {kChannels, kSampleRate, AV_SAMPLE_FMT_S16}; }

    // The source becomes the one heard. Any thread.
    void addSource(AudioFrameGetter* source);
    // Removes that source only (wherever it stands); after it returns it is no longer
    // called. Any thread.
    void removeSource(AudioFrameGetter* source);
    // The source heard now, or null (the device plays silence).
    AudioFrameGetter* activeSource();
    // Whether a real device plays the sound (false: the wall clock drives the pulls).
    bool hasDevice() const { return deviceOpen_; }
    // Samples per block the device asked for when it was opened (0 without a device).
    int deviceBlockSamples() const { return deviceBlockSamples_; }

    // Device or wall-clock thread: fills len bytes of out with the source's sound, pulling
    // as many frames as that needs, and silence where the source has nothing. Public for
    // tests.
    void fill(uint8_t* out, int len);

    ~AudioOutput();

private:
    AudioOutput();
    void open();
    void close();
    void runWallClock();
    // Appends the samples of a frame in the output format to the FIFO.
    void append(const AVFrame& frame);

    std::mutex sourceLock_;  // protects sources_ and the FIFO against the source calls and fill
    std::vector<AudioFrameGetter*> sources_;  // the last one is heard
    AudioFifoPtr fifo_;
    bool deviceOpen_ = false;
    int deviceBlockSamples_ = 0;
    std::atomic<bool> wallClockRunning_{false};
    std::thread wallClock_;
};
