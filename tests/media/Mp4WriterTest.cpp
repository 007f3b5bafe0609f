#include <cmath>
#include <filesystem>
#include <fstream>

#include "media/FFmpegReader.h"
#include "media/FrameHelpers.h"
#include "media/Mp4Writer.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/media/OutputCheck.h"

namespace {

const AudioParams kAudio = {2, 44100, AV_SAMPLE_FMT_FLTP};
const VideoParams kVideo = {64, 48, AV_PIX_FMT_YUV420P};

FramePtr Silence(int samples) {
    FramePtr frame(CreateSilentFrame(2, 44100, AV_SAMPLE_FMT_FLTP, 1000));
    frame->nb_samples = samples;
    return frame;
}

// One second of 25 fps pictures and of sound, interleaved as a recorder would write them.
void WriteSecond(Mp4Writer& writer, bool video, bool audio) {
    FramePtr picture(CreateBlackFrame(64, 48, AV_PIX_FMT_YUV420P));
    for (int i = 0; i < 25; ++i) {
        if (video) {
            ASSERT_TRUE(writer.writeVideoAt(picture.get(), i * 40));
        }
        if (audio) {
            ASSERT_TRUE(writer.writeAudio(Silence(1764).get()));
        }
    }
}

// A moving gradient with grain, so that every picture costs bits and the quantiser shows.
FramePtr MovingPicture(int width, int height, int index) {
    FramePtr frame(CreateBlackFrame(width, height, AV_PIX_FMT_YUV420P));
    uint32_t grain = 12345u + static_cast<uint32_t>(index);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                grain = grain * 1664525u + 1013904223u;
                frame->data[plane][y * frame->linesize[plane] + x] =
                    static_cast<uint8_t>((x * 3 + y + index * 4 + plane * 60) % 200 + 28 + (grain >> 29));
            }
    }
    return frame;
}

double DurationSeconds(const std::string& path, const std::string& stream) {
    return std::stod(ProbeField(path, "stream=duration", stream));
}

}  // namespace

TEST(Mp4Writer, TemporaryNameFromTheRsHash) {
    struct Case {
        const char* output;
        const char* temp;
    } cases[] = {
        // "lesson": hash = Σ byte × 63689 × 378551^k, wrapping at 2^32.
        {"/v/lesson.mp4", "/v/3836972632.mp4"},
        {"/a.b/name.mp4", "/a.b/815475101.mp4"},  // the dot of the folder is not the extension
        {"/a.b/name", "/a.b/815475101"},
        {"name.mp4", "815475101.mp4"},
        {"/v/\xe8\xaf\xbe.mp4", "/v/2347865005.mp4"},  // bytes above 127 count as negative
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mp4TempPath(c.output), c.temp) << c.output;
        EXPECT_EQ(Mp4Writer(c.output, 0).tempPath(), c.temp);
    }
}

TEST(Mp4Writer, AudioOnlyFileHasOneAacStreamWithIdOne) {
    std::string path = TestDir() + "/audio.mp4";
    Mp4Writer writer(path, 0);
    writer.setAudio(kAudio, 44100);
    ASSERT_TRUE(writer.open());
    EXPECT_TRUE(std::filesystem::exists(writer.tempPath()));
    EXPECT_FALSE(std::filesystem::exists(path));  // only the temporary name while writing
    WriteSecond(writer, false, true);
    EXPECT_FALSE(writer.writeVideoAt(FramePtr(CreateBlackFrame(64, 48, AV_PIX_FMT_YUV420P)).get(), 0));
    ASSERT_TRUE(writer.close());
    EXPECT_FALSE(std::filesystem::exists(writer.tempPath()));
    EXPECT_EQ(StreamSummary(path), "aac,0x1");
    EXPECT_EQ(ProbeField(path, "stream=sample_rate"), "44100");
    EXPECT_EQ(ProbeField(path, "stream=channels"), "2");
    EXPECT_NEAR(DurationSeconds(path, "a:0"), 1.0, 0.05);
    EXPECT_TRUE(DecodesCleanly(path));
}

TEST(Mp4Writer, VideoAndAudioStreamsWithIdsOneAndTwo) {
    std::string path = TestDir() + "/both.mp4";
    for (int quality : {0, 2}) {
        SCOPED_TRACE(quality);
        Mp4Writer writer(path, quality);
        writer.setVideo(kVideo);
        writer.setAudio(kAudio, 44100);
        ASSERT_TRUE(writer.open());
        WriteSecond(writer, true, true);
        ASSERT_TRUE(writer.close());
        EXPECT_EQ(StreamSummary(path), "h264,0x1|aac,0x2");
        EXPECT_EQ(ProbeField(path, "stream=profile", "v:0"), quality == 2 ? "High" : "Constrained Baseline");
        EXPECT_EQ(ProbeField(path, "stream=nb_frames", "v:0"), "25");
        EXPECT_NEAR(DurationSeconds(path, "v:0"), 1.0, 0.005);  // the last picture counts
        EXPECT_TRUE(DecodesCleanly(path));
    }
}

// Each level's preset, profile and latency, as x264 leaves its settings in the stream: live
// recording (0, and any unknown level) gets every picture back at once ("zerolatency":
// no B pictures, no look-ahead); the others look ahead and use B pictures. Every level keeps the same constant quality and rate limits.
TEST(Mp4Writer, EachQualityHasItsPresetProfileAndLatency) {
    struct Case {
        int quality;
        const char* profile;
        const char* subme;  // set by the preset name
        const char* bframes;
        bool lowLatency;
    } cases[] = {
        {0, "Constrained Baseline", "subme=0", "bframes=0", true},
        {1, "Main", "subme=2", "bframes=8", false},
        {2, "High", "subme=7", "bframes=8", false},
        {7, "Constrained Baseline", "subme=0", "bframes=0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        std::string path = TestDir() + "/q" + std::to_string(c.quality) + ".mp4";
        Mp4Writer writer(path, c.quality);
        writer.setVideo(kVideo);
        ASSERT_TRUE(writer.open());
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(writer.writeVideoAt(MovingPicture(64, 48, i).get(), i * 40));
        ASSERT_TRUE(writer.close());
        EXPECT_EQ(ProbeField(path, "stream=profile", "v:0"), c.profile);
        EXPECT_EQ(ProbeField(path, "stream=nb_frames", "v:0"), "50");
        EXPECT_NEAR(DurationSeconds(path, "v:0"), 2.0, 0.001);
        EXPECT_TRUE(DecodesCleanly(path));
        std::string settings = CaptureShell("strings '" + path + "' | grep -m1 x264");
        for (const char* expected : {"crf=18.0", "keyint=120", "qpmin=12", "qpmax=62", c.subme, c.bframes})
            EXPECT_NE(settings.find(expected), std::string::npos) << expected << " in " << settings;
        // x264 names its look-ahead only when it has one; macroblock-tree rate control needs it.
        EXPECT_EQ(settings.find("rc_lookahead=") == std::string::npos, c.lowLatency) << settings;
        EXPECT_NE(settings.find(c.lowLatency ? "mbtree=0" : "mbtree=1"), std::string::npos) << settings;
    }
}

// Other settings replace the level's before open; an option the encoder does not know
// fails the open rather than being ignored.
TEST(Mp4Writer, TakesOtherEncoderSettings) {
    const std::string path = TestDir() + "/other.mp4";
    Mp4Writer writer(path, 0);
    writer.setVideo(kVideo);
    writer.setVideoEncoderSettings({"veryfast", "high", 23, false, 2, {{"refs", "2"}}});
    ASSERT_TRUE(writer.open());
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(writer.writeVideoAt(MovingPicture(64, 48, i).get(), i * 40));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(ProbeField(path, "stream=profile", "v:0"), "High");
    const std::string settings = CaptureShell("strings '" + path + "' | grep -m1 x264");
    for (const char* expected : {"crf=23.0", "subme=2", "bframes=2", "ref=2", "mbtree=1"})
        EXPECT_NE(settings.find(expected), std::string::npos) << expected << " in " << settings;

    Mp4Writer unknown(TestDir() + "/unknown.mp4", 2);
    unknown.setVideo(kVideo);
    unknown.setVideoEncoderSettings({"medium", "high", 18, false, -1, {{"no-such-option", "1"}}});
    EXPECT_FALSE(unknown.open());
}

TEST(Mp4Writer, AudioFifoCutsEncoderFrames) {
    Mp4Writer writer(TestDir() + "/cut.mp4", 0);
    writer.setAudio(kAudio, 44100);
    ASSERT_TRUE(writer.open());
    // 441-sample frames: nothing until the third (1323 samples), then one frame at 0.
    int64_t expected[] = {0, 0, 1024, 1024, 2048, 2048, 3072, 3072};
    for (int64_t samples : expected) {
        ASSERT_TRUE(writer.writeAudio(Silence(441).get()));
        EXPECT_EQ(writer.audioSamplesWritten(), samples);
    }
    // 3528 queued, 3072 handed on; close encodes the other 456 as a short last frame.
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(writer.audioSamplesWritten(), 3528);
    EXPECT_TRUE(DecodesCleanly(writer.outputPath()));
    // Wrong format is refused rather than read as the wrong layout.
    Mp4Writer closed(TestDir() + "/none.mp4", 0);
    EXPECT_FALSE(closed.writeAudio(Silence(441).get()));
}

TEST(Mp4Writer, DropsVideoFramesWhoseTimeDoesNotAdvance) {
    std::string path = TestDir() + "/repeat.mp4";
    Mp4Writer writer(path, 0);
    writer.setVideo(kVideo);
    ASSERT_TRUE(writer.open());
    FramePtr picture(CreateBlackFrame(64, 48, AV_PIX_FMT_YUV420P));
    for (int64_t ms : {0, 40, 40, 20, 80, -5, 120}) EXPECT_TRUE(writer.writeVideoAt(picture.get(), ms)) << ms;
    FramePtr wrongSize(CreateBlackFrame(32, 32, AV_PIX_FMT_YUV420P));
    EXPECT_FALSE(writer.writeVideoAt(wrongSize.get(), 160));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(ProbeField(path, "stream=nb_frames", "v:0"), "4");
    EXPECT_TRUE(DecodesCleanly(path));
}

// Under "zerolatency" x264 has no look-ahead and weighs every picture as lasting one tick of
// the encoder's clock; a clock of 1/1000 (the timestamps' unit) would make each weigh 10 ms
// and spend a quarter of the bits. At 25 fps the file must cost what the ffmpeg command
// makes of the same pictures with the same settings.
TEST(Mp4Writer, SpendsTheBitsOfTheFfmpegCommandOnTheSamePictures) {
    const int width = 192, height = 144, count = 50;
    const std::string raw = TestDir() + "/moving.yuv";
    const std::string ours = TestDir() + "/ours.mp4";
    Mp4Writer writer(ours, 0);
    writer.setVideo({width, height, AV_PIX_FMT_YUV420P});
    ASSERT_TRUE(writer.open());
    {
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < count; ++i) {
            FramePtr picture = MovingPicture(width, height, i);
            for (int plane = 0; plane < 3; ++plane)
                for (int y = 0; y < (plane ? height / 2 : height); ++y)
                    out.write(reinterpret_cast<const char*>(picture->data[plane] + y * picture->linesize[plane]),
                              plane ? width / 2 : width);
            picture->pts = 1700000000000 + i * 40;  // a capture clock, as the recorder's frames carry
            ASSERT_TRUE(writer.writeVideoAt(picture.get(), i * 40));
        }
    }
    ASSERT_TRUE(writer.close());
    RunFfmpeg("-f rawvideo -pix_fmt yuv420p -s " + std::to_string(width) + "x" + std::to_string(height) +
              " -framerate 25 -i '" + raw + "' -c:v libx264 -preset ultrafast -profile:v baseline -crf 18 "
              "-tune zerolatency -g 120 -qmin 12 -qmax 62 theirs.mp4");
    const double oursBytes = std::stod(CaptureShell("stat -c %s '" + ours + "'"));
    const double theirsBytes = std::stod(CaptureShell("stat -c %s '" + TestDir() + "/theirs.mp4'"));
    EXPECT_NEAR(oursBytes / theirsBytes, 1.0, 0.1) << oursBytes << " bytes, ffmpeg " << theirsBytes;
    EXPECT_EQ(ProbeField(ours, "stream=nb_frames", "v:0"), std::to_string(count));
}

TEST(Mp4Writer, CloseReplacesAnExistingFile) {
    std::string path = TestDir() + "/same.mp4";
    {
        std::ofstream old(path);
        old << "an older recording";
    }
    Mp4Writer writer(path, 0);
    writer.setVideo(kVideo);
    ASSERT_TRUE(writer.open());
    WriteSecond(writer, true, false);
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(StreamSummary(path), "h264,0x1");
    EXPECT_TRUE(DecodesCleanly(path));
    EXPECT_FALSE(writer.close());  // already closed
}

TEST(Mp4Writer, OpenFailsForAMissingFolder) {
    Mp4Writer writer(TestDir() + "/no/such/folder/x.mp4", 0);
    writer.setVideo(kVideo);
    EXPECT_FALSE(writer.open());
    EXPECT_FALSE(writer.isOpen());
    FramePtr picture(CreateBlackFrame(64, 48, AV_PIX_FMT_YUV420P));
    EXPECT_FALSE(writer.writeVideo(picture.get(), 0));
    EXPECT_FALSE(writer.close());
}

TEST(Mp4Writer, ReadsBackThroughTheReader) {
    std::string path = TestDir() + "/back.mp4";
    Mp4Writer writer(path, 0);
    writer.setVideo(kVideo);
    writer.setAudio(kAudio, 44100);
    ASSERT_TRUE(writer.open());
    WriteSecond(writer, true, true);
    ASSERT_TRUE(writer.close());
    FFmpegReader reader(path, nullptr);
    auto frames = ReadAllFrames(reader);  // not opened: nothing
    EXPECT_TRUE(frames.empty());
    ASSERT_TRUE(reader.open(true));
    frames = ReadAllFrames(reader);
    int pictures = 0;
    for (auto& f : frames) {
        if (f.stream == 0) {
            EXPECT_EQ(f.ptsMs, 40 * pictures++);
        }
    }
    EXPECT_EQ(pictures, 25);
}

// The encoder's priming is left to the container's edit list, so sound starts at 0: a beep
// written half a second in is heard half a second in. Close encodes the last partial frame,
// so every sample written is heard.
TEST(Mp4Writer, SoundStartsAtZeroAndKeepsItsLastSamples) {
    const std::string path = TestDir() + "/beep.mp4";
    Mp4Writer writer(path, 0);
    writer.setVideo(kVideo);
    writer.setAudio(kAudio, 44100);
    ASSERT_TRUE(writer.open());
    FramePtr picture(CreateBlackFrame(64, 48, AV_PIX_FMT_YUV420P));
    const int total = 44100 + 300, chunk = 441;
    for (int written = 0; written < total; written += chunk) {
        if (written % 1764 == 0) ASSERT_TRUE(writer.writeVideoAt(picture.get(), written * 1000 / 44100));
        FramePtr sound = Silence(std::min(chunk, total - written));
        for (int i = 0; i < sound->nb_samples; ++i) {
            const int n = written + i;
            const float value = n >= 22050 && n < 26460 ? 0.5f * std::sin(n * 2 * M_PI * 1000 / 44100) : 0;
            for (int channel = 0; channel < 2; ++channel)
                reinterpret_cast<float*>(sound->extended_data[channel])[i] = value;
        }
        ASSERT_TRUE(writer.writeAudio(sound.get()));
    }
    ASSERT_TRUE(writer.close());

    EXPECT_NEAR(StartTime(path, "a:0"), 0, 0.001);
    EXPECT_NEAR(DurationSeconds(path, "a:0"), total / 44100.0, 0.001);
    const std::vector<float> heard = DecodedSound(path, 44100);
    const std::vector<double> onsets = SoundOnsets(heard, 44100);
    ASSERT_EQ(onsets.size(), 1u);
    EXPECT_NEAR(onsets[0], 0.5, 0.002);
    EXPECT_EQ(DecodeErrors(path), "");
}

// With a frame rate the pictures sit on its grid: one per period at most, the nearest
// point for each, and the last one lasts as long as its frame says.
TEST(Mp4Writer, PlacesPicturesOnTheFrameRateGrid) {
    // Level 2 reorders its pictures (B pictures): the same times, shown in the same order.
    for (int quality : {0, 2}) {
        SCOPED_TRACE(quality);
        const std::string path = TestDir() + "/grid" + std::to_string(quality) + ".mp4";
        Mp4Writer writer(path, quality);
        writer.setVideo(kVideo);
        writer.setFrameRate({30, 1});
        ASSERT_TRUE(writer.open());
        for (int64_t ms : {0, 20, 33, 40, 67, 80, 100, 120}) {
            FramePtr picture = MovingPicture(64, 48, static_cast<int>(ms));
            picture->pkt_duration = ms == 120 ? 1000 : 0;
            ASSERT_TRUE(writer.writeVideoAt(picture.get(), ms));
        }
        ASSERT_TRUE(writer.close());
        const std::string times = "0.000000\n0.033333\n0.066667\n0.100000\n0.133333";
        if (quality == 0) {
            EXPECT_EQ(ProbeField(path, "packet=pts_time", "v:0"), times);
        }
        EXPECT_EQ(CaptureShell("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time "
                               "-of default=nw=1:nk=1 '" + path + "' | grep ."),
                  times + "\n");
        EXPECT_NEAR(DurationSeconds(path, "v:0"), 34 / 30.0, 0.001);
        EXPECT_NEAR(StartTime(path, "v:0"), 0, 0.001);
        EXPECT_EQ(DecodeErrors(path), "");
    }
}
