/*
 * Converts a microphone's frames to planar float with at most two channels, gathers them per
 * channel until whole 10 ms blocks are held, runs those blocks through WebRTC's high-pass filter
 * and noise suppression in place, and hands them on as one frame. The constructor sets up the
 * converter, measures the processing's lag once on a test signal and then creates the live
 * processor. Each process call converts into pending_, re-derives the capture time of the held
 * samples from the frame's stamp, and has writeBlocks process, stamp and copy out every whole
 * block, leaving the remainder for the next call.
 */
#include "record/NoiseSuppressor.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Log.h"
#include "media/FFmpegPtr.h"

namespace {

constexpr int kMaxChannels = 2;  // the processing's layouts are mono and stereo

// Adapter for the unique_ptr deleter: swr_free takes the pointer's address and nulls it, which the
// by-value parameter absorbs.
void FreeConverter(SwrContext* context) { swr_free(&context); }

// Returns null when creation fails or any of the three settings is refused, so a caller gets
// either a fully configured processor or none.
std::unique_ptr<webrtc::AudioProcessing> MakeProcessing() {
    std::unique_ptr<webrtc::AudioProcessing> processing(webrtc::AudioProcessing::Create());
    if (!processing) return nullptr;
    // The high-pass filter takes the rumble below the voice (desk knocks, a building's hum).
    if (processing->high_pass_filter()->Enable(true) != webrtc::AudioProcessing::kNoError ||
        processing->noise_suppression()->set_level(webrtc::NoiseSuppression::kVeryHigh) !=
            webrtc::AudioProcessing::kNoError ||
        processing->noise_suppression()->Enable(true) != webrtc::AudioProcessing::kNoError)
        return nullptr;
    return processing;
}

// Runs 10 ms blocks of channels, each holding blocks * blockSamples samples, in place.
void ProcessBlocks(webrtc::AudioProcessing& processing, std::vector<float*> channels, int sampleRate,
                   int blocks) {
    // Each ProcessStream call consumes num_frames samples per channel, which is sampleRate/100
    // here; the same config serves as input and output, so the result overwrites the source.
    const webrtc::StreamConfig config(sampleRate, static_cast<int>(channels.size()));
    for (int block = 0; block < blocks; ++block) {
        processing.ProcessStream(channels.data(), config, config, channels.data());
        // Steps each pointer past the block just processed; the vector is taken by value, so the
        // caller's pointers stay where they were.
        for (float*& channel : channels) channel += config.num_frames();
    }
}

// The lag of the processed sound behind its input, in samples: the lag at which a
// voice-like signal (bursts of noise, 50 ms on and off) best matches what a fresh processor
// makes of it. Depends on the rate only (band splitting, the suppressor's overlapping
// windows, resampling to the processor's own rate), so it is measured once per suppressor.
int MeasureDelaySamples(int sampleRate) {
    std::unique_ptr<webrtc::AudioProcessing> processing = MakeProcessing();
    // 60 blocks of 10 ms make 600 ms of test signal.
    const int blockSamples = sampleRate / 100;
    const int blocks = 60;
    const int samples = blockSamples * blocks;
    std::vector<float> input(static_cast<size_t>(samples));
    // A fixed seed makes the test signal, and so the measured lag, the same on every run at a
    // given rate.
    uint32_t seed = 12345;
    for (int i = 0; i < samples; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Alternating 50 ms on and off: at 48000 Hz, sampleRate/20 is 2400, so samples 0 to 2399
        // are noise, 2400 to 4799 silence, and so on.
        const bool on = (i / (sampleRate / 20)) % 2 == 0;
        // seed >> 8 keeps 24 bits, divided by 2^24 into [0, 1); shifted and halved, the noise lies
        // in [-0.25, 0.25).
        input[static_cast<size_t>(i)] = on ? (static_cast<float>(seed >> 8) / (1 << 24) - 0.5f) * 0.5f : 0.0f;
    }
    std::vector<float> output = input;
    ProcessBlocks(*processing, {output.data()}, sampleRate, blocks);
    // Lags below 20 ms are searched; at 48000 Hz that is 0 to 959 samples.
    const int maxLag = sampleRate / 50;
    int bestLag = 0;
    double best = -1;
    for (int lag = 0; lag < maxLag; ++lag) {
        double sum = 0;
        // Only the second half is compared, so the processor's settling at the start does not
        // weigh on the match; i + lag < samples keeps each read inside output.
        for (int i = samples / 2; i + lag < samples; ++i)
            sum += static_cast<double>(output[static_cast<size_t>(i + lag)]) * input[static_cast<size_t>(i)];
        // Strict > keeps the earliest lag among equal sums.
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

}  // namespace

// On any early return processing_ stays null, so ready() is false and process does nothing;
// blockSamples_ at 48000 Hz is 480.
NoiseSuppressor::NoiseSuppressor(const AudioParams& input)
    : output_{std::min(input.channels, kMaxChannels), input.sampleRate, AV_SAMPLE_FMT_FLTP},
      blockSamples_(input.sampleRate / 100),
      converter_(nullptr, FreeConverter) {
    // The processing takes 10 ms blocks of whole samples.
    if (input.channels <= 0 || input.sampleRate < 8000 || input.sampleRate % 100 != 0) {
        LogError("record", "no noise suppression for %d channels at %d Hz", input.channels, input.sampleRate);
        return;
    }
    AVChannelLayout inLayout, outLayout;
    // More input channels than output channels makes the converter mix them down to the
    // two-channel output layout.
    av_channel_layout_default(&inLayout, input.channels);
    av_channel_layout_default(&outLayout, output_.channels);
    SwrContext* converter = nullptr;
    const int result = swr_alloc_set_opts2(&converter, &outLayout, AV_SAMPLE_FMT_FLTP, input.sampleRate,
                                           &inLayout, input.sampleFormat, input.sampleRate, 0, nullptr);
    // Handed to converter_ before result is checked, so the context is freed however setup ends.
    converter_.reset(converter);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (result < 0 || swr_init(converter) < 0) {
        LogError("record", "no noise suppression: the microphone's sample format is not converted");
        return;
    }
    // Sized only on the success path, so pending_[0] exists exactly when processing_ is set, which
    // process relies on.
    pending_.resize(static_cast<size_t>(output_.channels));
    // Measured on a processor of its own, before processing_ exists, so the live one starts fresh.
    delaySamples_ = MeasureDelaySamples(input.sampleRate);
    processing_ = MakeProcessing();
}

NoiseSuppressor::~NoiseSuppressor() = default;

void NoiseSuppressor::process(const AVFrame* frame, const Sink& write) {
    if (!processing_ || frame->nb_samples <= 0) return;
    // Taken before convertIn appends, since the stamp below must step back over the samples that
    // came before this frame.
    const size_t held = pending_[0].size();
    if (!convertIn(frame)) return;
    if (frame->pts != AV_NOPTS_VALUE) {
        // The device's stamp of this frame places what is still held before it too.
        pendingStartUs_ = frame->pts * 1000 - static_cast<int64_t>(held) * 1000000 / output_.sampleRate;
        stamped_ = true;
    }
    // A frame without a stamp keeps the time carried forward by writeBlocks from the last stamped
    // one.
    writeBlocks(write);
}

bool NoiseSuppressor::convertIn(const AVFrame* frame) {
    const size_t held = pending_[0].size();
    // An upper bound on what this input plus the converter's buffered samples can yield; each
    // channel grows by it first and is cut back below to the count written.
    const int room = swr_get_out_samples(converter_.get(), frame->nb_samples);
    if (room < 0) return false;
    std::vector<uint8_t*> ends;
    for (std::vector<float>& channel : pending_) {
        channel.resize(held + static_cast<size_t>(room));
        ends.push_back(reinterpret_cast<uint8_t*>(channel.data() + held));
    }
    const int converted = swr_convert(converter_.get(), ends.data(), room,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    // A negative result trims back to held, leaving pending_ as it was.
    for (std::vector<float>& channel : pending_) channel.resize(held + static_cast<size_t>(std::max(converted, 0)));
    // Zero converted also returns false, so process neither restamps nor writes.
    return converted > 0;
}

void NoiseSuppressor::writeBlocks(const Sink& write) {
    // Only whole blocks leave: 1000 samples held at 48000 Hz give 2 blocks, 960 samples out and 40
    // kept.
    const int blocks = static_cast<int>(pending_[0].size()) / blockSamples_;
    if (blocks == 0) return;
    const int samples = blocks * blockSamples_;
    FramePtr out(av_frame_alloc());
    if (!out) return;
    std::vector<float*> channels;
    for (std::vector<float>& channel : pending_) channels.push_back(channel.data());
    // Inactive, samples go out unprocessed and delayUs is 0, so their stamp is not moved either.
    if (active_) ProcessBlocks(*processing_, channels, output_.sampleRate, blocks);

    out->format = AV_SAMPLE_FMT_FLTP;
    out->sample_rate = output_.sampleRate;
    av_channel_layout_default(&out->ch_layout, output_.channels);
    out->nb_samples = samples;
    const int64_t delayUs = active_ ? static_cast<int64_t>(delaySamples_) * 1000000 / output_.sampleRate : 0;
    // Microseconds to rounded milliseconds: 995,000 µs with a 10-sample lag at 48000 Hz (208 µs)
    // gives llround(994.792) = 995.
    out->pts = stamped_ ? static_cast<int64_t>(std::llround((pendingStartUs_ - delayUs) / 1000.0)) : AV_NOPTS_VALUE;
    // Even when the buffer cannot be made, the blocks leave pending_ and the clock advances, so
    // later frames keep their timing; only this write is skipped.
    const bool made = av_frame_get_buffer(out.get(), 0) >= 0;
    for (size_t c = 0; c < pending_.size(); ++c) {
        if (made) std::memcpy(out->extended_data[c], pending_[c].data(), static_cast<size_t>(samples) * sizeof(float));
        pending_[c].erase(pending_[c].begin(), pending_[c].begin() + samples);
    }
    // Moves the start to the first sample still held: 960 samples at 48000 Hz add 20,000 µs.
    pendingStartUs_ += static_cast<int64_t>(samples) * 1000000 / output_.sampleRate;
    if (made) write(out.get());
}
