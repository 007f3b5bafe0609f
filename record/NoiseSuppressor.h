#pragma once
// Noise suppression for a microphone: WebRTC's audio processing (its noise suppression at
// the strongest level and its high-pass filter, no gain control) on 10 ms blocks at the
// device's own rate. Fan hum, traffic and a room's hiss drop well below the voice while
// the voice keeps its level. The computer's sound never goes through it.
//
// Sound comes out in whole blocks, so up to one block is held back; the processing itself
// lags its input by a few milliseconds, measured when the suppressor is made, and each
// frame's stamp is moved back by that lag so the sound keeps its place on the recording
// clock.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/frame.h>
}

#include <functional>
#include <memory>
#include <vector>

#include "media/MediaParams.h"

struct SwrContext;
namespace webrtc {
class AudioProcessing;
}

// Used by one thread at a time (the device's capture thread).
class NoiseSuppressor {
public:
    // input: the device's format (any packed or planar sample format, any rate).
    explicit NoiseSuppressor(const AudioParams& input);
    ~NoiseSuppressor();
    NoiseSuppressor(const NoiseSuppressor&) = delete;
    NoiseSuppressor& operator=(const NoiseSuppressor&) = delete;

    // False when the format cannot be handled; nothing comes out then.
    bool ready() const { return processing_ != nullptr; }
    // Planar float at the input's rate, mono or stereo (more channels are mixed down to two).
    const AudioParams& output() const { return output_; }
    // How far the processed sound lags its input, in samples at the input's rate.
    int delaySamples() const { return delaySamples_; }

    // Off, sound passes converted and in blocks but untouched (and unmoved), so that a meter
    // can compare and a box can change while the device stays open. On when made.
    void setActive(bool active) { active_ = active; }

    using Sink = std::function<void(AVFrame*)>;
    // Takes a frame whose pts is in milliseconds (or AV_NOPTS_VALUE) and hands every complete
    // block now held, suppressed, to write as one frame, pts in milliseconds moved back by
    // the lag. The frame given to write is borrowed for the call.
    void process(const AVFrame* frame, const Sink& write);

private:
    bool convertIn(const AVFrame* frame);
    void writeBlocks(const Sink& write);

    AudioParams output_;
    int blockSamples_ = 0;  // 10 ms at the input's rate
    int delaySamples_ = 0;
    std::unique_ptr<webrtc::AudioProcessing> processing_;
    std::unique_ptr<SwrContext, void (*)(SwrContext*)> converter_;
    // Per channel, converted samples not yet processed (less than a block between calls).
    std::vector<std::vector<float>> pending_;
    int64_t pendingStartUs_ = 0;  // capture time of pending_'s first sample
    bool stamped_ = false;        // pendingStartUs_ comes from a frame's pts
    bool active_ = true;
};
