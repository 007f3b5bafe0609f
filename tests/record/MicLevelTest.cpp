// The microphone meter's level: the peak of the absolute samples, silence at 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "media/FFmpegPtr.h"
#include "record/MicLevel.h"

namespace {

// Allocates a frame of silence-free, uninitialised samples in the default layout for the channel
// count; each caller writes every sample it relies on, and a failed buffer allocation only marks
// the test failed.
FramePtr MakeFrame(AVSampleFormat format, int channels, int samples) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->nb_samples = samples;
    av_channel_layout_default(&frame->ch_layout, channels);
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

}  // namespace

TEST(MicLevel, SilenceIsZeroWhateverTheFormat) {
    FramePtr s16 = MakeFrame(AV_SAMPLE_FMT_S16, 2, 441);
    // Packed stereo 16-bit keeps both channels interleaved in data[0]: 441 samples × 2 channels ×
    // 2 bytes = 1764 bytes.
    std::memset(s16->data[0], 0, 441 * 4);
    EXPECT_EQ(FramePeakLevel(s16.get()), 0);
    FramePtr u8 = MakeFrame(AV_SAMPLE_FMT_U8, 1, 100);
    std::memset(u8->data[0], 128, 100);
    EXPECT_EQ(FramePeakLevel(u8.get()), 0) << "unsigned silence sits at 128";
}

TEST(MicLevel, PeakOfNegativeAndPlanarSamples) {
    FramePtr s16 = MakeFrame(AV_SAMPLE_FMT_S16, 1, 4);
    const int16_t values[] = {100, -16384, 200, 0};
    std::memcpy(s16->data[0], values, sizeof values);
    // -16384 has the largest magnitude, and 16384 / 32768 = 0.5, so the level is the absolute peak
    // scaled to full scale.
    EXPECT_NEAR(FramePeakLevel(s16.get()), 0.5, 1e-6);

    FramePtr fltp = MakeFrame(AV_SAMPLE_FMT_FLTP, 2, 3);
    const float left[] = {0.1f, 0.2f, -0.1f};
    const float right[] = {0.0f, -0.75f, 0.3f};
    std::memcpy(fltp->data[0], left, sizeof left);
    std::memcpy(fltp->data[1], right, sizeof right);
    EXPECT_NEAR(FramePeakLevel(fltp.get()), 0.75, 1e-6) << "the second channel counts too";

    // The right channel still holds -0.75, so a result of exactly 1.0 can only come from the
    // capped 2.0.
    const float loud[] = {2.0f, 0, 0};
    std::memcpy(fltp->data[0], loud, sizeof loud);
    EXPECT_EQ(FramePeakLevel(fltp.get()), 1.0) << "clipped to full scale";
}
