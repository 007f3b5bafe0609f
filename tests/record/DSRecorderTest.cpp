#include "record/DSRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "media/Mp4Writer.h"
#include "platform/CaptureDevices.h"
#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "store/RecordingJournal.h"
#include "tests/record/RecordTestUtil.h"

namespace {

constexpr double kTolerance = 0.5;  // seconds; the capture threads start and stop with some slack
// A microphone that delivers its sound evenly, in real time.
constexpr const char* kEvenSine = "sine=frequency=440:sample_rate=48000,arealtime";

std::string OutputPath(const char* name) { return TestDir() + "/" + name; }

std::vector<RecordItem> History() { return DataStore::instance().recordHistory().items(); }

// Seconds from the start of the sound to the end of its last 10 ms block that still holds
// a steady tone (at least half its usual level).
double ToneEndSeconds(const std::vector<float>& samples) {
    constexpr size_t kBlock = 441;
    std::vector<double> levels;
    for (size_t start = 0; start + kBlock <= samples.size(); start += kBlock) {
        double sum = 0;
        for (size_t i = start; i < start + kBlock; ++i) sum += samples[i] * samples[i];
        levels.push_back(std::sqrt(sum / kBlock));
    }
    if (levels.empty()) return 0;
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double usual = sorted[sorted.size() * 3 / 4];
    size_t last = levels.size();
    while (last > 0 && levels[last - 1] < usual / 2) --last;
    return static_cast<double>(last * kBlock) / 44100.0;
}

}  // namespace

// The whole screen with the sine microphone: one H.264 and one AAC stream, the video of the
// recorded length, under the final name only, with sound in it, listed and broadcast. (The
// test desktop's sine source hands out its sound two seconds at a time, so the sound's
// length is only bounded here; the pause test measures it on an even source.)
TEST(DSRecorderTest, ScreenAndMicrophoneMakeOneListedH264AndAacFile) {
    QC_REQUIRE_DISPLAY();
    QC_REQUIRE_SOUND();
    HistoryBroadcasts broadcasts;
    const std::string path = OutputPath("lesson.mp4");
    RecordFor(new DSRecorder(path, SineMicrophone(), ""), 3000);

    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(Mp4TempPath(path)));
    EXPECT_EQ(ProbeField(path, "stream=codec_name"), "h264\naac");
    EXPECT_EQ(ProbeField(path, "stream=width,height", "v:0"), "1920\n1080");
    EXPECT_NEAR(StreamSeconds(path, "v:0"), 3.0, kTolerance);
    EXPECT_GT(StreamSeconds(path, "a:0"), 0.5);
    EXPECT_LT(StreamSeconds(path, "a:0"), 3.0 + kTolerance);
    // Frames captured during the countdown are not there: the video starts at 0.
    std::vector<double> times = VideoPacketTimes(path);
    ASSERT_GT(times.size(), 30u);
    EXPECT_LT(times.front(), 0.2);
    std::string volume = CaptureShell("ffmpeg -nostdin -i '" + path +
                                      "' -af volumedetect -f null - 2>&1 | grep mean_volume");
    double meanDb = std::stod(volume.substr(volume.find(':') + 1));
    EXPECT_GT(meanDb, -40.0) << volume;

    std::vector<RecordItem> history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].FilePath, path);
    EXPECT_EQ(broadcasts.ids, std::vector<int>{history[0].ID});
}

// A custom area without camera or sound: a single video stream of the area's size showing
// exactly that part of the screen (four coloured quadrants drawn there).
TEST(DSRecorderTest, CustomAreaRecordsThatPartOfTheScreenOnly) {
    QC_REQUIRE_DISPLAY();
    ShowOnScreen("drawbox=x=100:y=100:w=320:h=240:c=red:t=fill,"
                 "drawbox=x=420:y=100:w=320:h=240:c=lime:t=fill,"
                 "drawbox=x=100:y=340:w=320:h=240:c=yellow:t=fill,"
                 "drawbox=x=420:y=340:w=320:h=240:c=white:t=fill");
    const std::string path = OutputPath("area.mp4");
    auto* recorder = new DSRecorder(path, "", "");
    recorder->cropX = 100;
    recorder->cropY = 100;
    recorder->cropWidth = 640;
    recorder->cropHeight = 480;
    RecordFor(recorder, 1500);

    EXPECT_EQ(ProbeField(path, "stream=codec_name"), "h264");
    ASSERT_EQ(ProbeField(path, "stream=width,height"), "640\n480");
    RgbPicture picture = DecodePicture(path, 0.5, 640, 480);
    const std::vector<int> red{255, 0, 0}, lime{0, 255, 0}, yellow{255, 255, 0};
    const std::vector<int> white{255, 255, 255};
    // Corners a few pixels in: any shift of the area would show the blue around it there.
    EXPECT_TRUE(ColourIs(picture, 3, 3, red));
    EXPECT_TRUE(ColourIs(picture, 636, 3, lime));
    EXPECT_TRUE(ColourIs(picture, 3, 476, yellow));
    EXPECT_TRUE(ColourIs(picture, 636, 476, white));
    // Quadrant borders where they belong.
    EXPECT_TRUE(ColourIs(picture, 316, 120, red));
    EXPECT_TRUE(ColourIs(picture, 324, 120, lime));
    EXPECT_TRUE(ColourIs(picture, 120, 236, red));
    EXPECT_TRUE(ColourIs(picture, 120, 244, yellow));
}

// A 2 s pause leaves no gap in the video and no paused sound in the audio.
TEST(DSRecorderTest, PauseLeavesNoGapAndNoPausedSound) {
    QC_REQUIRE_DISPLAY();
    RegisterCaptureSource("Even sine", DeviceKind::Audio, {"lavfi", kEvenSine, {}});
    const std::string path = OutputPath("paused.mp4");
    auto* recorder = new DSRecorder(path, "Even sine", "");
    recorder->cropWidth = 320;
    recorder->cropHeight = 240;
    ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
    recorder->resume();
    Sleep(1000);
    recorder->pause();
    Sleep(2000);
    recorder->resume();
    Sleep(1000);
    recorder->stop();
    WaitForRecorders();

    EXPECT_NEAR(StreamSeconds(path, "v:0"), 2.0, kTolerance);
    EXPECT_NEAR(StreamSeconds(path, "a:0"), 2.0, kTolerance);
    std::vector<double> times = VideoPacketTimes(path);
    ASSERT_GT(times.size(), 20u);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i], times[i - 1]) << "packet " << i;
        EXPECT_LT(times[i] - times[i - 1], 0.3) << "gap before packet " << i;
    }
}

// An encoder that lags 150 ms a picture: pause and stop still cut at the instant they were
// asked for, not when the recorder's thread gets to them, so nothing said after the click
// is in the file.
TEST(DSRecorderTest, PauseAndStopCutAtTheClickWhileTheEncoderLags) {
    QC_REQUIRE_DISPLAY();
    RegisterCaptureSource("Even sine", DeviceKind::Audio, {"lavfi", kEvenSine, {}});
    const std::string path = OutputPath("lagging.mp4");
    auto* recorder = new DSRecorder(path, "Even sine", "");
    recorder->cropWidth = 320;
    recorder->cropHeight = 240;
    recorder->pictureDelayForTestingMs = 150;
    ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
    recorder->resume();
    Sleep(2000);
    recorder->pause();
    Sleep(1500);
    recorder->resume();
    Sleep(2000);
    recorder->stop();
    WaitForRecorders();

    EXPECT_NEAR(StreamSeconds(path, "v:0"), 4.0, 0.3);
    EXPECT_NEAR(StreamSeconds(path, "a:0"), 4.0, 0.3);
}

// Control messages out of turn (a pause before the first resume, a second resume while
// recording, a second pause) leave the clock alone: the video still starts at 0 and runs
// without gaps for the time actually recorded.
TEST(DSRecorderTest, RepeatedPauseOrResumeKeepsTheClock) {
    QC_REQUIRE_DISPLAY();
    const std::string path = OutputPath("repeated.mp4");
    auto* recorder = new DSRecorder(path, "", "");
    recorder->cropWidth = 320;
    recorder->cropHeight = 240;
    ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
    recorder->pause();
    Sleep(300);
    recorder->resume();
    Sleep(1000);
    recorder->resume();
    Sleep(1000);
    recorder->pause();
    Sleep(300);
    recorder->pause();
    Sleep(300);
    recorder->resume();
    Sleep(500);
    recorder->stop();
    WaitForRecorders();

    std::vector<double> times = VideoPacketTimes(path);
    ASSERT_GT(times.size(), 30u);
    EXPECT_LT(times.front(), 0.2);
    EXPECT_NEAR(StreamSeconds(path, "v:0"), 2.5, kTolerance);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_LT(times[i] - times[i - 1], 0.3) << "gap before packet " << i;
}

// A stop before the first resume (during the countdown) recorded nothing: no file under
// either name, no journal entry, no row and no broadcast.
TEST(DSRecorderTest, StopDuringTheCountdownLeavesNoFileAndNoRow) {
    QC_REQUIRE_DISPLAY();
    QC_REQUIRE_SOUND();
    HistoryBroadcasts broadcasts;
    const std::string path = OutputPath("empty.mp4");
    auto* recorder = new DSRecorder(path, SineMicrophone(), "");
    ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
    Sleep(500);
    recorder->stop();
    WaitForRecorders();

    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(Mp4TempPath(path)));
    EXPECT_TRUE(RecordingJournal::instance().entries().empty());
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(broadcasts.ids.empty());
}

// A 1280x720 area with a 640x480 camera in corner 2, offsets 2 %, width 25 %: the camera
// picture covers 320x240 at (934, 466) and nothing else.
TEST(DSRecorderTest, CameraPictureIsLaidIntoItsCorner) {
    QC_REQUIRE_DISPLAY();
    RegisterCaptureSource("Test camera", DeviceKind::Video,
                          {"lavfi", "color=c=red:size=640x480:rate=25,realtime", {}});
    ShowOnScreen("null");
    const std::string path = OutputPath("pip.mp4");
    auto* recorder = new DSRecorder(path, "", "Test camera");
    recorder->cropWidth = 1280;
    recorder->cropHeight = 720;
    recorder->pipCorner = 2;
    recorder->pipOffsetXPercent = 2;
    recorder->pipOffsetYPercent = 2;
    recorder->pipWidthPercent = 25;
    RecordFor(recorder, 2000);

    ASSERT_EQ(ProbeField(path, "stream=width,height"), "1280\n720");
    RgbPicture picture = DecodePicture(path, 1.5, 1280, 720);
    const std::vector<int> red{255, 0, 0}, blue{0, 0, 255};
    for (auto [x, y] : {std::pair{938, 470}, {1250, 470}, {938, 702}, {1250, 702}, {1094, 586}})
        EXPECT_TRUE(ColourIs(picture, x, y, red));
    for (auto [x, y] : {std::pair{930, 586}, {1258, 586}, {1094, 462}, {1094, 710}, {200, 200}})
        EXPECT_TRUE(ColourIs(picture, x, y, blue));
}

// A device that cannot be opened: start fails with its message, and the page can delete
// the recorder without anything written or listed.
TEST(DSRecorderTest, DeviceThatCannotBeOpenedFailsStartWithItsMessage) {
    QC_REQUIRE_DISPLAY();
    struct Case {
        const char* audio;
        const char* camera;
        bool withoutDisplay;
        const char* message;
    };
    const Case cases[] = {
        {"", "No such camera", false, "摄像头设备打开失败"},
        {"No such microphone", "", false, "音频设备打开失败"},
        {"", "", true, "录屏设备打开失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string display = getenv("DISPLAY");
        if (c.withoutDisplay) unsetenv("DISPLAY");
        const std::string path = OutputPath("failed.mp4");
        auto* recorder = new DSRecorder(path, c.audio, c.camera);
        EXPECT_FALSE(recorder->start());
        EXPECT_EQ(recorder->errorMessage, c.message);
        delete recorder;
        setenv("DISPLAY", display.c_str(), 1);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(std::filesystem::exists(Mp4TempPath(path)));
    }
    EXPECT_TRUE(History().empty());
}

// Sound that ends after 1 s (its device fails with a read error) leaves the screen
// recording going; the file decodes to its end, silent after the failure.
TEST(DSRecorderTest, FailingSoundDeviceLeavesTheRecordingGoing) {
    QC_REQUIRE_DISPLAY();
    RegisterCaptureSource(
        "Short sine", DeviceKind::Audio,
        {"lavfi", "sine=frequency=440:sample_rate=48000:duration=1,arealtime", {}});
    const std::string path = OutputPath("short-sound.mp4");
    auto* recorder = new DSRecorder(path, "Short sine", "");
    recorder->cropWidth = 320;
    recorder->cropHeight = 240;
    ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
    recorder->resume();
    Sleep(3000);
    recorder->stop();
    WaitForRecorders();

    EXPECT_NEAR(StreamSeconds(path, "v:0"), 3.0, kTolerance);
    EXPECT_NEAR(StreamSeconds(path, "a:0"), 3.0, kTolerance);
    EXPECT_EQ(CaptureShell("ffmpeg -nostdin -v error -i '" + path +
                           "' -enc_time_base -1 -f null - 2>&1"), "");
    EXPECT_EQ(History().size(), 1u);
}

// The teacher's last words are in the file: a steady tone recorded to the stop holds to
// within 50 ms of the last picture, also from the desktop's sine source, which hands out
// its sound two seconds at a time, and across a pause.
TEST(DSRecorderTest, SoundHoldsToTheLastPicture) {
    QC_REQUIRE_DISPLAY();
    QC_REQUIRE_SOUND();
    RegisterCaptureSource("Steady sine", DeviceKind::Audio,
                          {"lavfi", kEvenSine, {{"use_wallclock_as_timestamps", "1"}}, nullptr, {}});
    const struct {
        const char* name;
        std::string microphone;
        bool pause;
    } cases[] = {
        {"sound server in bursts", SineMicrophone(), false},
        {"sound server in bursts, paused", SineMicrophone(), true},
        {"even source", "Steady sine", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = OutputPath((std::string("tail-") + c.name + ".mp4").c_str());
        auto* recorder = new DSRecorder(path, c.microphone, "");
        recorder->cropWidth = 320;
        recorder->cropHeight = 240;
        ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
        Sleep(300);
        recorder->resume();
        Sleep(1500);
        if (c.pause) {
            recorder->pause();
            Sleep(700);
            recorder->resume();
        }
        Sleep(1500);
        recorder->stop();
        WaitForRecorders();

        const double pictureEnd = StreamSeconds(path, "v:0");
        const double toneEnd = ToneEndSeconds(DecodedSound(path));
        EXPECT_NEAR(pictureEnd, 3.0, kTolerance);
        EXPECT_LT(pictureEnd - toneEnd, 0.05) << "tone ends at " << toneEnd << " s, pictures at " << pictureEnd << " s";
    }
    UnregisterCaptureSource("Steady sine", DeviceKind::Audio);
}
