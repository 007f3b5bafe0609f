#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/Folders.h"
#include "media/DShowReader.h"
#include "media/FFmpegPtr.h"
#include "platform/CaptureDevices.h"
#include "platform/RecordingClock.h"
#include "platform/SessionType.h"
#include "platform/WaylandScreenSource.h"
#include "record/DSRecorder.h"
#include "tests/record/RecordTestUtil.h"
#include "tests/wayland/WaylandTestUtil.h"

namespace {

const std::vector<std::string> kPalette = {"#ff0000", "#00ff00", "#0000ff",
                                           "#ffff00", "#ff00ff", "#00ffff"};
constexpr double kFramePeriod = 1001.0 / 30000.0;  // seconds

std::string OutputPath(const char* name) { return TestDir() + "/" + name; }

std::string TokenFile() { return GetSettingDir() + "/ScreenCast.token"; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pictures at the constant rate for about `seconds` (the capture threads start and stop
// with some slack), none doubled. The reader test checks that every tick comes; here the
// recorder may drop a few when a busy machine keeps its encoder behind, so the bounds are
// loose, but far from what a source sending only the screen's changes would give.
void ExpectConstantRate(const std::string& path, double seconds) {
    std::vector<double> times = VideoPacketTimes(path);
    ASSERT_GT(times.size(), 2u);
    const double span = times.back() - times.front();
    EXPECT_NEAR(span, seconds, 0.5);
    EXPECT_GT(times.size(), 0.7 * span / kFramePeriod);
    for (size_t i = 1; i < times.size(); ++i) {
        const double gap = times[i] - times[i - 1];
        EXPECT_GT(gap, kFramePeriod * 0.5) << "picture " << i;
        EXPECT_LT(gap, 0.6) << "picture " << i;
    }
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        if (old) old_ = old;
        hadOld_ = old != nullptr;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (hadOld_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace

TEST(WaylandScreenTest, SessionTypeComesFromTheSessionOrTheWaylandDisplay) {
    struct Case {
        const char* type;
        const char* display;
        bool wayland;
    };
    const Case cases[] = {
        {"wayland", nullptr, true}, {"x11", "wayland-0", false}, {nullptr, "wayland-0", true},
        {nullptr, nullptr, false},  {"tty", nullptr, false},     {"", "wayland-1", true},
    };
    for (const Case& c : cases) {
        ScopedEnv type("XDG_SESSION_TYPE", c.type);
        ScopedEnv display("WAYLAND_DISPLAY", c.display);
        EXPECT_EQ(IsWaylandSession(), c.wayland)
            << (c.type ? c.type : "(unset)") << " / " << (c.display ? c.display : "(unset)");
    }
}

// A 2.5 s recording while the screen changes colour: one H.264 stream of the output's size,
// the colours in the order shown, pictures at the constant rate with none missing.
TEST(WaylandScreenTest, ChangingScreenIsRecordedInOrderAtTheConstantRate) {
    QC_REQUIRE_WAYLAND();
    const std::string path = OutputPath("changing.mp4");
    {
        ScreenChanges changes({{100, "#ff0000"}, {700, "#00ff00"}, {700, "#0000ff"},
                               {700, "#ffff00"}, {700, "#ff00ff"}, {700, "#00ffff"}});
        RecordFor(new DSRecorder(path, "", ""), 2500);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ProbeField(path, "stream=codec_name"), "h264");
    EXPECT_EQ(ProbeField(path, "stream=width,height", "v:0"),
              std::to_string(kOutputWidth) + "\n" + std::to_string(kOutputHeight));
    ExpectConstantRate(path, 2.5);

    std::vector<std::string> runs = Runs(CentreColours(path, kPalette));
    std::erase(runs, "other");
    ASSERT_GE(runs.size(), 3u) << testing::PrintToString(runs);
    auto first = std::find(kPalette.begin(), kPalette.end(), runs.front());
    ASSERT_NE(first, kPalette.end());
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_LT(first - kPalette.begin() + i, kPalette.size()) << testing::PrintToString(runs);
        EXPECT_EQ(runs[i], *(first + i)) << testing::PrintToString(runs);
    }
}

// The reader hands out whole pictures of the output's size at the capture rate, stamped on
// the recording clock one period apart with none missing, also when opened a second time
// (each opening gets a stream of its own).
TEST(WaylandScreenTest, ReaderOpenedAgainGetsWholePicturesOnTheRecordingClock) {
    QC_REQUIRE_WAYLAND();
    std::unique_ptr<DShowReader> reader;
    {
        ScreenChanges changes({{100, "#ff0000"}, {300, "#00ff00"}, {300, "#0000ff"}});
        reader = std::make_unique<DShowReader>(kScreenDeviceName, true);
    }
    ASSERT_TRUE(reader->deviceFound());
    FramePtr frame(av_frame_alloc());
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_TRUE(reader->open(true)) << "opening " << opening;
        const AVRational rate = reader->frameRate(0);
        EXPECT_EQ(rate.num * 1001, rate.den * 30000) << rate.num << "/" << rate.den;
        int64_t previous = AV_NOPTS_VALUE;
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(reader->readFrame(frame.get()), 0);
            EXPECT_EQ(frame->width, kOutputWidth);
            EXPECT_EQ(frame->height, kOutputHeight);
            EXPECT_EQ(frame->format, AV_PIX_FMT_BGR0);
            EXPECT_NEAR(static_cast<double>(frame->pts), static_cast<double>(RecordingClockMs()),
                        500);
            if (previous != AV_NOPTS_VALUE) {
                EXPECT_NEAR(frame->pts - previous, 33, 1);
            }
            previous = frame->pts;
            av_frame_unref(frame.get());
        }
        reader->close();
    }
}

// The desktop sends nothing while the screen stands still; the recording still has every
// picture, the last one repeated.
TEST(WaylandScreenTest, StillScreenIsRecordedAtFullRateWithTheLastPictureRepeated) {
    QC_REQUIRE_WAYLAND();
    const std::string path = OutputPath("still.mp4");
    DSRecorder* recorder = nullptr;
    {
        ScreenChanges changes({{100, "#ff0000"}, {300, "#00ff00"}, {300, "#ffff00"}});
        recorder = new DSRecorder(path, "", "");
    }
    Sleep(500);  // nothing changes from here on
    RecordFor(recorder, 2000);
    ASSERT_TRUE(std::filesystem::exists(path));
    ExpectConstantRate(path, 2.0);
    std::vector<std::string> colours = CentreColours(path, kPalette);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(Runs(colours), std::vector<std::string>{"#ffff00"});
}

// An area across the border of a red left half and a blue right half: the file has the
// area's size and the border where the area puts it.
TEST(WaylandScreenTest, AreaRecordingIsCroppedToTheRectangle) {
    QC_REQUIRE_WAYLAND();
    // The compositor may run as another user (nobody, under root): the picture must be
    // readable by anyone.
    std::string folder = "/tmp/quillcast-wayland-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    chmod(folder.c_str(), 0755);
    const std::string picture = folder + "/halves.png";
    const std::string half = std::to_string(kOutputWidth / 2) + "x" + std::to_string(kOutputHeight);
    RunFfmpeg("-f lavfi -i color=red:s=" + half + " -f lavfi -i color=blue:s=" + half +
              " -filter_complex hstack -frames:v 1 '" + picture + "'");
    chmod(picture.c_str(), 0644);

    const std::string path = OutputPath("area.mp4");
    DSRecorder* recorder = nullptr;
    {
        ScreenChanges changes({{100, "#00ff00"}, {300, picture}});
        recorder = new DSRecorder(path, "", "");
    }
    Sleep(300);
    // 480 by 320 with the border 160 pixels in.
    recorder->cropX = kOutputWidth / 2 - 160;
    recorder->cropY = 100;
    recorder->cropWidth = 480;
    recorder->cropHeight = 320;
    RecordFor(recorder, 1500);
    std::filesystem::remove_all(folder);

    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ProbeField(path, "stream=width,height", "v:0"), "480\n320");
    RgbPicture decoded = DecodePicture(path, 1.0, 480, 320);
    EXPECT_TRUE(ColourIs(decoded, 150, 160, {255, 0, 0}));
    EXPECT_TRUE(ColourIs(decoded, 170, 160, {0, 0, 255}));
    EXPECT_TRUE(ColourIs(decoded, 5, 5, {255, 0, 0}));
    EXPECT_TRUE(ColourIs(decoded, 474, 314, {0, 0, 255}));
}

// The monitor's mode changes during the recording: the screen is opened again in its new
// size and the recording goes on in its own size to the end.
TEST(WaylandScreenTest, ScreenThatChangesSizeIsRecordedToTheEnd) {
    QC_REQUIRE_WAYLAND();
    const std::string path = OutputPath("resized.mp4");
    const std::string output = getenv("QUILLCAST_WAYLAND_OUTPUT");
    {
        ScreenChanges changes({{100, "#ff0000"}, {300, "#00ff00"}, {1500, "#0000ff"}});
        auto* recorder = new DSRecorder(path, "", "");
        ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
        recorder->resume();
        Sleep(1000);
        ASSERT_EQ(RunShell("swaymsg -q output '" + output + "' mode 1024x768"), 0);
        Sleep(2000);
        recorder->stop();
        WaitForRecorders();
    }
    RunShell("swaymsg -q output '" + output + "' mode " + std::to_string(kOutputWidth) + "x" +
             std::to_string(kOutputHeight));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ProbeField(path, "stream=width,height", "v:0"),
              std::to_string(kOutputWidth) + "\n" + std::to_string(kOutputHeight));
    std::vector<double> times = VideoPacketTimes(path);
    ASSERT_GT(times.size(), 2u);
    EXPECT_NEAR(times.back() - times.front(), 3.0, 0.6);
    std::vector<std::string> runs = Runs(CentreColours(path, kPalette));
    EXPECT_EQ(runs.back(), "#0000ff") << testing::PrintToString(runs);
}

// No session bus, or a bus without the portal (a desktop that has none): start fails with
// the screen's message, and nothing is left in the folder.
TEST(WaylandScreenTest, DesktopWithoutThePortalGivesTheScreenMessageAndNoFile) {
    QC_REQUIRE_WAYLAND();
    const std::string folder = TestDir() + "/noportal";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/bus.conf")
        << "<busconfig><type>session</type><listen>unix:path=" << folder << "/bus</listen>"
        << "<auth>EXTERNAL</auth><policy context=\"default\">"
        << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        << "<allow own=\"*\"/></policy></busconfig>";
    ASSERT_EQ(RunShell("dbus-daemon --fork --print-pid --config-file='" + folder + "/bus.conf' >'" +
                       folder + "/pid'"), 0);
    const std::string pid = ReadFile(folder + "/pid");
    const std::string emptyBus = "unix:path=" + folder + "/bus";
    const std::string output = TestDir() + "/noportal-out";
    std::filesystem::create_directories(output);

    for (const std::string& bus : {std::string("unix:path=/nonexistent/bus"), emptyBus}) {
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.c_str());
        auto* recorder = new DSRecorder(output + "/lesson.mp4", "", "");
        EXPECT_FALSE(recorder->start()) << bus;
        EXPECT_EQ(recorder->errorMessage, DSRecorder::kScreenOpenError) << bus;
        delete recorder;
        EXPECT_TRUE(std::filesystem::is_empty(output)) << bus;
    }
    RunShell("kill " + pid);
}

// The permission is kept in the settings folder and offered to the next cast, which the
// desktop restores under the same token; a cast that offers none gets a new one.
TEST(WaylandScreenTest, RestoreTokenIsKeptAndOfferedToTheNextCast) {
    QC_REQUIRE_WAYLAND();
    std::filesystem::remove(TokenFile());
    ScreenChanges changes({{100, "#ff0000"}, {400, "#00ff00"}, {400, "#0000ff"}, {400, "#ffff00"},
                           {400, "#ff00ff"}, {400, "#00ffff"}});
    std::string firstToken;
    {
        DShowReader reader(kScreenDeviceName, true);
        ASSERT_TRUE(reader.deviceFound());
        firstToken = ReadFile(TokenFile());
        ASSERT_FALSE(firstToken.empty()) << "no token in " << TokenFile();
        EXPECT_EQ(std::filesystem::status(TokenFile()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    std::string error;
    std::unique_ptr<WaylandScreenSource> restored = WaylandScreenSource::Open(TokenFile(), &error);
    ASSERT_TRUE(restored) << error;
    EXPECT_TRUE(restored->offeredToken());
    EXPECT_EQ(ReadFile(TokenFile()), firstToken);
    restored.reset();

    const std::string otherFile = TestDir() + "/other.token";
    std::unique_ptr<WaylandScreenSource> fresh = WaylandScreenSource::Open(otherFile, &error);
    ASSERT_TRUE(fresh) << error;
    EXPECT_FALSE(fresh->offeredToken());
    EXPECT_FALSE(ReadFile(otherFile).empty());
    EXPECT_NE(ReadFile(otherFile), firstToken);
}
