// Failures while recording reach the user, never lose what was recorded, and never let the
// recording eat the machine's memory.
#include <atomic>
#include <fstream>
#include <filesystem>
#include <sstream>
#include <sys/resource.h>

#include "core/BroadcastCenter.h"
#include "core/EngineFailure.h"
#include "core/SavedRecording.h"
#include "platform/CaptureDevices.h"
#include "platform/OutputFile.h"
#include "record/CameraRecording.h"
#include "record/DSRecorder.h"
#include "record/RecorderTexts.h"
#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "store/RecordingJournal.h"
#include "tests/record/RecordTestUtil.h"

namespace fs = std::filesystem;

namespace {

std::string OutputPath(const char* name) { return TestDir() + "/" + name; }

std::vector<RecordItem> History() { return DataStore::instance().recordHistory().items(); }

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Collects what the engine reports, the stop requests it sends and the notes of the files
// it hands over.
class FailureLog : public BroadcastReceiver {
public:
    FailureLog() {
        BroadcastCenter::instance().Register(this, EngineFailed);
        BroadcastCenter::instance().Register(this, StopRecord);
        BroadcastCenter::instance().Register(this, RecordingSaved);
    }
    ~FailureLog() override { BroadcastCenter::instance().Unregister(this); }
    void OnReceive(BroadcastFilter key, void* object) override {
        std::lock_guard lock(mutex);
        if (key == StopRecord) ++stopRequests;
        else if (key == RecordingSaved) savedNotes.push_back(static_cast<SavedRecording*>(object)->note);
        else messages.push_back(static_cast<EngineFailure*>(object)->message);
    }
    bool saw(const std::string& prefix) {
        std::lock_guard lock(mutex);
        for (const std::string& m : messages)
            if (m.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::string all() {
        std::lock_guard lock(mutex);
        std::string text;
        for (const std::string& m : messages) text += m + "; ";
        return text;
    }
    std::mutex mutex;  // protects messages, savedNotes and stopRequests
    std::vector<std::string> messages;
    std::vector<std::string> savedNotes;
    int stopRequests = 0;
};

long ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return 0;
}

// The X screen's size, changed for the life of the object. A smaller frame switches the
// test desktop's only output off; it is switched back on with the full size.
class ScreenSize {
public:
    explicit ScreenSize(const char* size) {
        RunShell(std::string("xrandr --fb ") + size + " >/dev/null 2>&1");
    }
    ~ScreenSize() { RunShell("xrandr --fb 1920x1080 --output screen --mode 1920x1080 >/dev/null 2>&1"); }
};

}  // namespace

// A folder that cannot hold the file: start refuses with a message, nothing is written,
// journaled or listed.
TEST(RecorderFailureTest, FileThatCannotBeCreatedRefusesTheStart) {
    QC_REQUIRE_DISPLAY();
    const std::string path = OutputPath("missing-folder/lesson.mp4");
    auto* recorder = new DSRecorder(path, "", "");
    EXPECT_FALSE(recorder->start());
    EXPECT_EQ(recorder->errorMessage, DSRecorder::kFileCreateError);
    delete recorder;
    EXPECT_FALSE(fs::exists(TestDir() + "/missing-folder"));
    EXPECT_TRUE(RecordingJournal::instance().entries().empty());
    EXPECT_TRUE(History().empty());
}

// A size limit reached mid-recording stands for a full disk: the user is told, the windows
// are asked to stop, the earlier file of that name is untouched, and what was recorded is
// kept beside it, playable and listed.
TEST(RecorderFailureTest, FullDiskStopsCleanlyAndKeepsTheEarlierFile) {
    QC_REQUIRE_DISPLAY();
    TreatFileSizeLimitAsWriteError();
    ShowOnScreen("noise=alls=100:allf=t");  // costs bits on every picture
    const std::string path = OutputPath("full.mp4");
    {
        std::ofstream earlier(path);
        earlier << "an earlier recording";
    }
    FailureLog failures;
    auto* recorder = new DSRecorder(path, "", "");
    ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 3 * 1024 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    recorder->resume();
    for (int i = 0; i < 100 && failures.stopRequests == 0; ++i) Sleep(100);
    recorder->stop();
    WaitForRecorders();
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(failures.stopRequests, 1);
    EXPECT_TRUE(failures.saw(DSRecorder::kFileTooLargeError)) << failures.all();
    EXPECT_EQ(ReadText(path), "an earlier recording");
    const std::string kept = OutputPath("full(恢复).mp4");
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_GT(StreamSeconds(kept, "v:0"), 0.3);
    std::vector<RecordItem> history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].FilePath, kept);
    EXPECT_TRUE(RecordingJournal::instance().entries().empty());
}

// A projector plugged in mid-lesson: the screen changes size, the recording keeps its own
// and goes on with pictures of the new screen, scaled into it.
TEST(RecorderFailureTest, ScreenSizeChangeKeepsRecordingInTheSameSize) {
    QC_REQUIRE_DISPLAY();
    ShowOnScreen("drawbox=x=0:y=0:w=1920:h=1080:c=red:t=fill");
    FailureLog failures;
    const std::string path = OutputPath("resized.mp4");
    auto* recorder = new DSRecorder(path, "", "");
    ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
    recorder->resume();
    Sleep(1500);
    {
        ScreenSize smaller("1280x720");
        Sleep(2500);
        recorder->stop();
        WaitForRecorders();
    }
    EXPECT_EQ(ProbeField(path, "stream=width,height", "v:0"), "1920\n1080");
    EXPECT_NEAR(StreamSeconds(path, "v:0"), 4.0, 0.6);
    // After the change the picture is the smaller screen scaled up: red, not black.
    RgbPicture late = DecodePicture(path, 3.5, 1920, 1080);
    EXPECT_TRUE(ColourIs(late, 960, 540, {255, 0, 0}));
    EXPECT_EQ(failures.all(), "");
}

// An encoder that cannot keep up: pictures are dropped and counted, memory stays bounded,
// and the recording still ends normally.
TEST(RecorderFailureTest, SlowEncoderDropsPicturesInsteadOfEatingMemory) {
    QC_REQUIRE_DISPLAY();
    FailureLog failures;
    const std::string path = OutputPath("slow.mp4");
    auto* recorder = new DSRecorder(path, "", "");
    recorder->pictureDelayForTestingMs = 250;
    const long before = ResidentMegabytes();
    ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
    recorder->resume();
    long peak = 0;
    for (int i = 0; i < 40; ++i) {
        Sleep(100);
        peak = std::max(peak, ResidentMegabytes());
    }
    recorder->stop();
    WaitForRecorders();
    // A full-HD picture is 3 MB; unbounded, four seconds at 30 per second would be 360 MB.
    EXPECT_LT(peak - before, 150) << "before " << before << " MB, peak " << peak << " MB";
    // Told with the saved file, not in a box of its own.
    ASSERT_EQ(failures.savedNotes.size(), 1u);
    EXPECT_EQ(failures.savedNotes[0].rfind("录制时电脑来不及处理画面", 0), 0u) << failures.savedNotes[0];
    EXPECT_FALSE(failures.saw("录制时电脑来不及处理画面")) << failures.all();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(History().size(), 1u);
}

// The camera page's engine reports and stops as the screen recorder does: a file that
// cannot be written and a camera that stops delivering are told while recording, the
// recording ends by itself, and what was written is kept.
TEST(RecorderFailureTest, CameraRecordingTellsAndStopsOnAFullDiskOrALostCamera) {
    TreatFileSizeLimitAsWriteError();
    const struct {
        const char* name;
        const char* camera;  // a lavfi graph
        bool limitSize;
        const char* message;
    } cases[] = {
        {"full disk", "testsrc2=size=640x360:rate=25,noise=alls=100:allf=t,realtime", true,
         RecordingFile::kFileTooLargeError},
        {"camera lost", "testsrc2=size=320x240:rate=25:duration=1.5,realtime", false, kRecordedCameraLostText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterCaptureSource("Failing camera", DeviceKind::Video, {"lavfi", c.camera, {}, nullptr, {}});
        FailureLog failures;
        std::atomic<bool> opened{false}, stopped{false};
        std::string keptPath;
        CameraRecording::Events events;
        events.deviceOpened = [&](CameraRecording::Device, bool ok) { opened = ok; };
        events.stopped = [&](const std::string& path, bool) {
            keptPath = path;
            stopped = true;
        };
        const std::string path = OutputPath((std::string("camera-") + c.name + ".mp4").c_str());
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        {
            CameraRecording recording(std::move(events));
            recording.Open(CameraRecording::kCamera, "Failing camera");
            ASSERT_TRUE(WaitUntil([&] { return opened.load(); }, 10000));
            std::string error;
            ASSERT_TRUE(recording.Start(path, &error)) << error;
            if (c.limitSize) {
                rlimit limit = saved;
                limit.rlim_cur = 3 * 1024 * 1024;
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // Nobody presses stop: the engine ends the recording itself.
            EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }, 20000));
            setrlimit(RLIMIT_FSIZE, &saved);
        }
        EXPECT_TRUE(WaitUntil([&] { return failures.saw(c.message); }, 5000)) << failures.all();
        ASSERT_FALSE(keptPath.empty());
        EXPECT_GT(StreamSeconds(keptPath, "v:0"), 0.3);
        EXPECT_TRUE(RecordingJournal::instance().entries().empty());
        UnregisterCaptureSource("Failing camera", DeviceKind::Video);
    }
}
