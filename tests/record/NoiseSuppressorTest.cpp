// The microphone's noise suppression on its own: whole 10 ms blocks at the device's rate,
// hiss between words far down, the voice kept, and the stamps moved back by the lag the
// processing adds, whatever the device's sample format and frame size.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <vector>

#include "media/FFmpegPtr.h"
#include "record/NoiseSuppressor.h"

namespace {

constexpr int kSeconds = 3;
constexpr int64_t kStartMs = 5000;

// A "voice" (a sweep from 300 Hz up, 200 ms in every 500 ms, so that no two lags look
// alike) over steady hiss at -26 dBFS.
std::vector<float> NoisyVoice(int rate) {
    std::vector<float> samples(static_cast<size_t>(rate * kSeconds));
    uint32_t seed = 1;
    for (size_t i = 0; i < samples.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float hiss = (static_cast<float>(seed >> 8) / (1 << 24) - 0.5f) * 0.17f;
        const bool voiced = (i * 1000 / static_cast<size_t>(rate)) % 500 < 200;
        const double t = static_cast<double>(i % static_cast<size_t>(rate / 2)) / rate;
        samples[i] = hiss + (voiced ? 0.3f * static_cast<float>(std::sin(2 * M_PI * (300 * t + 5000 * t * t))) : 0.0f);
    }
    return samples;
}

bool Voiced(size_t i, int rate) { return (i * 1000 / static_cast<size_t>(rate)) % 500 < 200; }

// Frames of `frameSamples` holding samples from `from` in every channel, as 16-bit packed or
// float planar sound.
FramePtr DeviceFrame(const std::vector<float>& samples, size_t from, int frameSamples, int channels,
                     AVSampleFormat format, int rate) {
    FramePtr frame(av_frame_alloc());
    frame->nb_samples = frameSamples;
    frame->format = format;
    frame->sample_rate = rate;
    av_channel_layout_default(&frame->ch_layout, channels);
    av_frame_get_buffer(frame.get(), 0);
    for (int i = 0; i < frameSamples; ++i)
        for (int c = 0; c < channels; ++c) {
            const float value = samples[from + static_cast<size_t>(i)];
            if (format == AV_SAMPLE_FMT_S16)
                reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] =
                    static_cast<int16_t>(std::lrint(value * 32767));
            else
                reinterpret_cast<float*>(frame->extended_data[c])[i] = value;
        }
    return frame;
}

double MeanSquare(const std::vector<float>& samples, size_t from, size_t to, int rate, bool voiced, int lag) {
    double sum = 0;
    int count = 0;
    for (size_t i = from; i < to; ++i) {
        if (Voiced(i, rate) != voiced || i + static_cast<size_t>(lag) >= samples.size()) continue;
        sum += static_cast<double>(samples[i + static_cast<size_t>(lag)]) * samples[i + static_cast<size_t>(lag)];
        ++count;
    }
    return count ? sum / count : 0;
}

int BestLag(const std::vector<float>& output, const std::vector<float>& input, int maxLag) {
    int best = 0;
    double bestSum = -1;
    for (int lag = 0; lag < maxLag; ++lag) {
        double sum = 0;
        for (size_t i = input.size() / 2; i + static_cast<size_t>(lag) < output.size(); ++i)
            sum += static_cast<double>(output[i + static_cast<size_t>(lag)]) * input[i];
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

}  // namespace

TEST(NoiseSuppressorTest, QuietensHissBetweenWordsAndKeepsTheVoiceInPlace) {
    struct Case {
        int rate, channels;
        AVSampleFormat format;
        int frameSamples;  // as the device delivers them: not a multiple of 10 ms
    };
    const Case cases[] = {{48000, 2, AV_SAMPLE_FMT_S16, 1024},
                          {44100, 1, AV_SAMPLE_FMT_FLTP, 1000},
                          {16000, 1, AV_SAMPLE_FMT_S16, 333}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        NoiseSuppressor suppressor({c.channels, c.rate, c.format});
        ASSERT_TRUE(suppressor.ready());
        EXPECT_EQ(suppressor.output().channels, c.channels);
        EXPECT_EQ(suppressor.output().sampleRate, c.rate);
        const std::vector<float> input = NoisyVoice(c.rate);
        std::vector<float> output;
        std::vector<int64_t> stamps;
        size_t fed = 0;
        for (; fed + static_cast<size_t>(c.frameSamples) <= input.size(); fed += static_cast<size_t>(c.frameSamples)) {
            FramePtr frame = DeviceFrame(input, fed, c.frameSamples, c.channels, c.format, c.rate);
            frame->pts = kStartMs + static_cast<int64_t>(fed) * 1000 / c.rate;
            suppressor.process(frame.get(), [&](AVFrame* out) {
                EXPECT_EQ(out->format, AV_SAMPLE_FMT_FLTP);
                EXPECT_EQ(out->nb_samples % (c.rate / 100), 0);
                EXPECT_EQ(std::count(stamps.begin(), stamps.end(), out->pts), 0);
                if (stamps.empty()) {
                    EXPECT_EQ(out->pts, kStartMs - std::lround(suppressor.delaySamples() * 1000.0 / c.rate));
                }
                stamps.push_back(out->pts);
                const auto* data = reinterpret_cast<const float*>(out->extended_data[0]);
                output.insert(output.end(), data, data + out->nb_samples);
            });
        }
        // Everything fed comes out but for less than one block.
        EXPECT_EQ(output.size(), fed / static_cast<size_t>(c.rate / 100) * static_cast<size_t>(c.rate / 100));
        // The lag the stamps account for is the one the sound shows.
        const int lag = suppressor.delaySamples();
        EXPECT_GT(lag, 0);
        EXPECT_NEAR(BestLag(output, input, c.rate / 50), lag, 2);
        // Over the last second, once the hiss is learnt.
        const size_t from = input.size() - static_cast<size_t>(c.rate), to = output.size() - static_cast<size_t>(lag);
        const double floorDb = 10 * std::log10(MeanSquare(output, from, to, c.rate, false, lag) /
                                               MeanSquare(input, from, to, c.rate, false, 0));
        const double voiceDb = 10 * std::log10(MeanSquare(output, from, to, c.rate, true, lag) /
                                               MeanSquare(input, from, to, c.rate, true, 0));
        EXPECT_LT(floorDb, -10);
        EXPECT_NEAR(voiceDb, 0, 2);
    }
}

TEST(NoiseSuppressorTest, RatesWithoutWholeBlocksAreRefused) {
    EXPECT_FALSE(NoiseSuppressor({1, 22050, AV_SAMPLE_FMT_S16}).ready());
    EXPECT_FALSE(NoiseSuppressor({0, 48000, AV_SAMPLE_FMT_S16}).ready());
}
