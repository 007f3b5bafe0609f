/*
 * Checks DShowReader, which opens a capture device by name through a video= or audio= URL, against
 * the screen, the sine microphone, the sound output, a missing device and a registered lavfi
 * source. CaptureAudio opens a reader, finds its audio stream and pulls frames with readFrame
 * until enough samples or a loud enough frame have arrived. Each frame is measured with Peak.
 */
#include <cstdlib>
#include <sstream>

#include "media/CaptureDevices.h"
#include "media/DShowReader.h"
#include "platform/RecordingClock.h"
#include "tests/support/TestEnv.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

constexpr const char* kSineMicrophone = "Sine source at 440 Hz";

// The largest sample magnitude of a packed or planar s16 / flt frame, in 0 .. 1.
double Peak(const AVFrame* frame) {
    auto format = static_cast<AVSampleFormat>(frame->format);
    bool planar = av_sample_fmt_is_planar(format);
    // Planar frames hold one plane per channel of nb_samples each; packed frames hold one
    // interleaved plane of nb_samples times channels. A stereo frame of 1024 samples is either two
    // planes of 1024 or one plane of 2048.
    int planes = planar ? frame->ch_layout.nb_channels : 1;
    int perPlane = frame->nb_samples * (planar ? 1 : frame->ch_layout.nb_channels);
    double peak = 0;
    for (int p = 0; p < planes; ++p) {
        for (int i = 0; i < perPlane; ++i) {
            double v = 0;
            switch (av_get_packed_sample_fmt(format)) {
                // Dividing by 32768 puts the most negative sample at exactly -1 and the largest
                // just under 1.
                case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(frame->extended_data[p])[i] / 32768.0; break;
                case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(frame->extended_data[p])[i]; break;
                // Any other format fails the test and gives peak 0, so the callers' peak checks
                // fail as well.
                default: ADD_FAILURE() << "unexpected sample format " << frame->format; return 0;
            }
            peak = std::max(peak, std::abs(v));
        }
    }
    return peak;
}

// frames counts the frames read, sampleRate is the last frame's rate and peak is the largest Peak
// seen.
struct AudioCapture {
    int frames = 0;
    int sampleRate = 0;
    double peak = 0;
};

// Reads maxSamples of audio from the device, or less once a frame's peak reaches stopAtPeak.
AudioCapture CaptureAudio(const std::string& deviceName, int64_t maxSamples = 24000,
                          double stopAtPeak = 2.0) {
    AudioCapture capture;
    // false asks for an audio device, so the URL is prefixed audio=.
    DShowReader reader(deviceName, false);
    EXPECT_EQ(reader.url(), "audio=" + deviceName);
    if (!reader.open(true)) {
        ADD_FAILURE() << "cannot open " << reader.url();
        return capture;
    }
    int audio = reader.findStream(AVMEDIA_TYPE_AUDIO);
    EXPECT_GE(audio, 0);
    FramePtr frame(av_frame_alloc());
    int64_t samples = 0;
    // The default stopAtPeak of 2.0 lies above any peak in 0 .. 1, so by default only the
    // 24000-sample limit ends the loop.
    while (samples < maxSamples && capture.peak < stopAtPeak) {
        // A negative result means no more frames; otherwise it is the index of the stream the
        // frame came from.
        int stream = reader.readFrame(frame.get());
        if (stream < 0) {
            ADD_FAILURE() << "audio ended";
            break;
        }
        EXPECT_EQ(stream, audio);
        ++capture.frames;
        samples += frame->nb_samples;
        capture.sampleRate = frame->sample_rate;
        capture.peak = std::max(capture.peak, Peak(frame.get()));
        // The frame is unreferenced before the next readFrame reuses it.
        av_frame_unref(frame.get());
    }
    return capture;
}

// The display size comes from xdpyinfo's dimensions line, and every frame must match it. Each pts
// must lie within one second of the wall clock in milliseconds and be larger than the pts before
// it.
TEST(DShowReader, ScreenGivesFramesOfTheDisplaySizeOnTheWallClock) {
    QC_REQUIRE_DISPLAY();
    int width = 0, height = 0;
    std::istringstream dimensions(CaptureShell("xdpyinfo | awk '/dimensions:/ {print $2}' | tr x ' '"));
    dimensions >> width >> height;
    ASSERT_GT(width, 0);

    DShowReader reader(kScreenDeviceName, true);
    EXPECT_EQ(reader.url(), "video=screen-capture-recorder");
    ASSERT_TRUE(reader.open(true));
    int video = reader.findStream(AVMEDIA_TYPE_VIDEO);
    ASSERT_GE(video, 0);
    FramePtr frame(av_frame_alloc());
    int64_t previousPts = INT64_MIN;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(reader.readFrame(frame.get()), video);
        int64_t now = WallClockUs() / 1000;  // x11grab stamps with the wall clock
        EXPECT_EQ(frame->width, width);
        EXPECT_EQ(frame->height, height);
        ASSERT_NE(frame->pts, AV_NOPTS_VALUE);
        EXPECT_LE(std::abs(frame->pts - now), 1000) << "frame " << i;
        EXPECT_GT(frame->pts, previousPts);
        previousPts = frame->pts;
        av_frame_unref(frame.get());
    }
}

TEST(DShowReader, MicrophoneDeliversItsSound) {
    QC_REQUIRE_SOUND();
    AudioCapture capture = CaptureAudio(kSineMicrophone);
    EXPECT_GT(capture.frames, 0);
    EXPECT_GT(capture.sampleRate, 0);
    EXPECT_GT(capture.peak, 0.05) << "the sine source is not silent";
}

TEST(DShowReader, SoundOutputDeliversWhatTheComputerPlays) {
    QC_REQUIRE_SOUND();
    // Other tests may play into the sink at the same time, so only a tone is looked for,
    // never silence.
    std::string player = CaptureShell(
        "timeout 10 ffmpeg -nostdin -v error -re -f lavfi -i sine=frequency=1000:duration=5 "
        "-f pulse default >/dev/null 2>&1 & echo $!");
    // The player runs in the background for at most 10 s. echo $! gives its process id, which is
    // killed after the capture.
    ASSERT_FALSE(player.empty());
    // 4 * 48000 samples is four seconds at 48 kHz; the capture stops early once a frame reaches a
    // peak of 0.05.
    AudioCapture capture = CaptureAudio(kSoundOutputDeviceName, 4 * 48000, 0.05);
    RunShell("kill " + player + " 2>/dev/null");
    EXPECT_GT(capture.frames, 0);
    EXPECT_GT(capture.sampleRate, 0);
    EXPECT_GE(capture.peak, 0.05) << "the tone played to the default sink was not captured";
}

TEST(DShowReader, MissingDeviceFailsToOpenWithoutTouchingFiles) {
    // A file named like the device URL must not be read as media.
    RunFfmpeg("-f lavfi -i testsrc2=size=64x64:d=1 -f nut \"video=Nowhere Cam\"");
    // Changing into the test folder makes the file written above reachable by the relative name
    // that equals the device URL. Both kinds must still report no device and fail to open.
    ASSERT_EQ(chdir(TestDir().c_str()), 0);
    for (bool isVideo : {true, false}) {
        DShowReader reader("Nowhere Cam", isVideo);
        EXPECT_FALSE(reader.deviceFound());
        EXPECT_EQ(reader.url(), std::string(isVideo ? "video=" : "audio=") + "Nowhere Cam");
        EXPECT_FALSE(reader.open(true));
        EXPECT_FALSE(reader.isOpen());
    }
}

TEST(DShowReader, RegisteredSourcePassesItsOptions) {
    // lavfi's "graph" option wins over its url: the picture size shows which one was used.
    RegisterCaptureSource("Pattern", DeviceKind::Video,
                          {"lavfi", "nullsrc=size=32x32", {{"graph", "testsrc2=size=160x120:rate=25"}}});
    DShowReader reader("Pattern", true);
    EXPECT_TRUE(reader.deviceFound());
    ASSERT_TRUE(reader.open(true));
    FramePtr frame(av_frame_alloc());
    // Stream 0 is the lavfi source's only stream. A 160x120 picture shows that the graph option
    // reached the input instead of the url's 32x32.
    ASSERT_EQ(reader.readFrame(frame.get()), 0);
    EXPECT_EQ(frame->width, 160);
    EXPECT_EQ(frame->height, 120);
}

}  // namespace
