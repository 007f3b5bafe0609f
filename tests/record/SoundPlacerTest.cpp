// Sound laid onto the recording by capture time: cut at the start and at pauses, holes
// filled, a device clock that runs fast or slow followed without drift.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "record/SoundPlacer.h"
#include "tests/record/RecordTestUtil.h"

namespace {

constexpr int kRate = 44100;
const AudioParams kFormat{2, kRate, AV_SAMPLE_FMT_FLTP};
constexpr size_t kFade = kRate / 100;

// A frame whose sample i holds the value firstValue + i, so that the file's order shows.
FramePtr Counting(int samples, float firstValue) {
    return FloatSoundFrame(samples, 2, kRate, [firstValue](int i) { return firstValue + static_cast<float>(i); });
}

// Everything the placer writes, channel 0.
struct Written {
    std::vector<float> samples;
    SoundPlacer::Sink sink() {
        return [this](AVFrame* frame) {
            const auto* data = reinterpret_cast<const float*>(frame->extended_data[0]);
            samples.insert(samples.end(), data, data + frame->nb_samples);
        };
    }
};

}  // namespace

TEST(SoundPlacerTest, FirstSampleIsTheOneCapturedAtTheOrigin) {
    struct Case {
        const char* name;
        int64_t captureUs;      // of the frame's first sample, origin at 1'000'000
        size_t silentSamples;   // written before the frame's sound
        float firstValue;       // the first of the frame's samples written
    };
    const Case cases[] = {
        {"captured 100 ms before the origin: the early part is cut", 900000, 0, 4410},
        {"captured exactly at the origin", 1000000, 0, 0},
        {"sound starting 50 ms late: silence first", 1050000, 2205, 0},
    };
    for (const Case& c : cases) {
        RecordingTimeline timeline;
        timeline.start(1000000);
        SoundPlacer placer(kFormat);
        Written written;
        placer.place(Counting(8820, 0).get(), c.captureUs, timeline, written.sink());
        ASSERT_GT(written.samples.size(), c.silentSamples + kFade) << c.name;
        for (size_t i = 0; i < c.silentSamples; ++i) ASSERT_EQ(written.samples[i], 0.0f) << c.name;
        // The sound rises over its first 10 ms, then goes on unchanged.
        EXPECT_EQ(written.samples[c.silentSamples], 0.0f) << c.name;
        EXPECT_EQ(written.samples[c.silentSamples + kFade], c.firstValue + kFade) << c.name;
    }
}

TEST(SoundPlacerTest, PauseCutsAtItsInstantAndAHoleBecomesSilence) {
    RecordingTimeline timeline;
    timeline.start(0);
    timeline.stop(100000);     // pause at 100 ms
    timeline.start(1100000);   // resume 1 s later
    SoundPlacer placer(kFormat);
    Written written;
    // One frame of 2 s of sound over the whole span: 100 ms before the pause and what came
    // after the resume; the second frame comes 300 ms after the first ended (a hole).
    placer.place(Counting(88200, 0).get(), 0, timeline, written.sink());
    ASSERT_EQ(written.samples.size(), 4410u + 39690u);
    EXPECT_EQ(written.samples[4409], 4409.0f);  // past the first 10 ms' rise
    EXPECT_EQ(written.samples[4410], 48510.0f);  // the sample captured at the resume
    placer.place(Counting(4410, 100000).get(), 2300000, timeline, written.sink());
    ASSERT_EQ(written.samples.size(), 4410u + 39690u + 13230u + 4410u);
    EXPECT_EQ(written.samples[44100], 0.0f);
    EXPECT_EQ(written.samples[44100 + 13230], 100000.0f);
}

// Devices whose clock runs 0.2% fast or slow, for ten minutes in 10 ms blocks stamped with
// the true capture time: the sound written never strays from the clock.
TEST(SoundPlacerTest, DeviceClockRunningFastOrSlowDoesNotDrift) {
    for (double speed : {1.002, 0.998}) {
        RecordingTimeline timeline;
        timeline.start(0);
        SoundPlacer placer(kFormat);
        Written written;
        int64_t deviceSamples = 0;
        double worstMs = 0;
        const int block = 441;
        for (int i = 0; i < 60000; ++i) {
            const int64_t captureUs = static_cast<int64_t>(deviceSamples / (kRate * speed) * 1e6);
            placer.place(Counting(block, 0).get(), captureUs, timeline, [&](AVFrame* f) {
                written.samples.resize(written.samples.size() + f->nb_samples);
            });
            deviceSamples += block;
            const double endUs = deviceSamples / (kRate * speed) * 1e6;
            const double errorMs = (placer.samplesWritten() - endUs * kRate / 1e6) * 1000 / kRate;
            if (i > 100) worstMs = std::max(worstMs, std::fabs(errorMs));
        }
        EXPECT_LT(worstMs, 3.0) << "speed " << speed;
        EXPECT_NE(placer.samplesCorrected(), 0) << "speed " << speed;
    }
}
