// The microphone's live meter on the screen page and the microphone test window, with a
// microphone of the test desktop's PulseAudio that hears a noisy room (pink noise and mains
// hum, no voice): with "麦克风降噪" on they show the little a recording would keep, with it
// off the room's full level; the screen page lets the device go when it hides, the camera
// page shows what its own recording engine hears.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "platform/CaptureDevices.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/RecordDriver.h"
#include "tests/ui/UiTestApp.h"
#include "ui/CMyProgressUI.h"
#include "ui/main/CMainWnd.h"
#include "ui/record/CCameraRecordWnd.h"
#include "ui/record/CScreenRecordWnd.h"
#include "ui/record/CTestMicWnd.h"
#include "ui/record/TestMicrophone.h"

namespace {

const char kVoice[] = "Voice";

// A microphone named "Voice" of the desktop's PulseAudio (a source remapped from a sink's
// monitor, so that it is not itself a monitor) and a player that feeds the room's noise into
// that sink for as long as it exists.
class NoisyRoomMicrophone {
public:
    NoisyRoomMicrophone() {
        sinkModule_ = Load("module-null-sink sink_name=voicefeed sink_properties=device.description=VoiceFeed");
        sourceModule_ = Load("module-remap-source master=voicefeed.monitor source_name=voice "
                             "source_properties=device.description=Voice");
        player_ = CaptureShell("ffmpeg -loglevel quiet -re -f lavfi -i "
                               "'anoisesrc=color=pink:amplitude=0.2:r=48000:seed=5' -f lavfi -i "
                               "'sine=frequency=120:sample_rate=48000' -filter_complex "
                               "'[1]volume=0.05[hum];[0][hum]amix=inputs=2:normalize=0' -t 120 "
                               "-f pulse -device voicefeed room >/dev/null 2>&1 & echo $!");
    }
    ~NoisyRoomMicrophone() {
        if (!player_.empty()) RunShell("kill " + player_);
        if (!sourceModule_.empty()) RunShell("pactl unload-module " + sourceModule_);
        if (!sinkModule_.empty()) RunShell("pactl unload-module " + sinkModule_);
    }

private:
    static std::string Load(const std::string& module) {
        std::string id = CaptureShell("pactl load-module " + module);
        id.erase(std::remove(id.begin(), id.end(), '\n'), id.end());
        return id;
    }
    std::string sinkModule_, sourceModule_, player_;
};

// Streams recording from any PulseAudio source now (the remapped source itself is one).
int SourceOutputs() {
    std::istringstream lines(CaptureShell("pactl list short source-outputs"));
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += !line.empty();
    return count;
}

// The highest value the meter shows over ms (any thread; reads on the UI thread).
int HighestOver(CMyProgressUI* meter, int ms) {
    int highest = 0;
    for (int waited = 0; waited < ms; waited += 50) {
        highest = std::max(highest, OnUi([&] { return meter->value(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return highest;
}

struct MicMeter : ::testing::Test {
    void SetUp() override {
        QC_REQUIRE_DISPLAY();
        QC_REQUIRE_SOUND();
        DisplayApp();
        room = std::make_unique<NoisyRoomMicrophone>();
        window = std::make_unique<CMainWnd>();
        ASSERT_TRUE(window->Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
        window->CenterWindow();
        window->ShowWindow(true);
        Pump(300);
    }

    std::unique_ptr<NoisyRoomMicrophone> room;
    std::unique_ptr<CMainWnd> window;
};

}  // namespace

TEST_F(MicMeter, ScreenPageShowsTheCleanedLevelAndLetsTheDeviceGoWhenItCloses) {
    ASSERT_TRUE(DataStore::instance().paramSetting().MicNoiseSuppression);  // on by default
    const int outputsBefore = SourceOutputs();
    int cleaned = 0, raw = 0, outputsOpen = 0, outputsClosed = -1;
    std::atomic<bool> done{false};
    std::thread script([&] {
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("screenRecordBtn")); }));
        CScreenRecordWnd* page = nullptr;
        if (Eventually([&] { return (page = OnUi([] { return VisibleWindow<CScreenRecordWnd>(); })); })) {
            auto* meter = OnUi([&] { return page->FindControl<CMyProgressUI>("micLevelMeter"); });
            auto* box = OnUi([&] { return page->FindControl<QAbstractButton>("noiseSuppressCheck"); });
            OnUi([&] {
                auto* audio = page->FindControl<QComboBox>("audioCombo");
                audio->setCurrentIndex(audio->findText(kVoice));
            });
            EXPECT_TRUE(OnUi([&] { return box->isVisible() && box->isChecked(); }));
            // Once the suppressor has learnt the room.
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            cleaned = HighestOver(meter, 1000);
            outputsOpen = SourceOutputs();
            ClickAt(OnUi([&] { return box->mapToGlobal(QPoint(8, box->height() / 2)); }));
            EXPECT_TRUE(Eventually([&] { return OnUi([&] { return !box->isChecked(); }); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            raw = HighestOver(meter, 1000);
            ClickAt(OnUi([&] { return CentreOf(page->FindControl<QWidget>("closeBtn")); }));
            Eventually([] { return OnUi([] { return VisibleWindow<CScreenRecordWnd>() == nullptr; }); });
            outputsClosed = SourceOutputs();
        }
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 60000));
    script.join();
    EXPECT_GT(raw, 5) << "the room's noise reaches the meter";
    EXPECT_LT(cleaned * 3, raw) << "cleaned " << cleaned << ", raw " << raw;
    EXPECT_FALSE(DataStore::instance().paramSetting().MicNoiseSuppression) << "the box is kept";
    EXPECT_EQ(outputsOpen, outputsBefore + 1) << "the meter listens while the page shows";
    EXPECT_EQ(outputsClosed, outputsBefore) << "and lets the device go when it hides";
}

TEST_F(MicMeter, TestWindowShowsWhatTheRecordingWouldKeep) {
    struct Case {
        bool suppress;
        int highest = 0;
    };
    Case cases[] = {{true}, {false}};
    MessageRecorder messages;
    for (Case& c : cases) {
        DataStore::instance().paramSetting().MicNoiseSuppression = c.suppress;
        QTimer poll;
        QElapsedTimer shown;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            CTestMicWnd* test = VisibleWindow<CTestMicWnd>();
            if (!test) return;
            if (!shown.isValid()) shown.start();
            // The last second of three, once the suppressor has learnt the room.
            if (shown.elapsed() > 2000) c.highest = std::max(c.highest, test->FindControl<CMyProgressUI>("progress")->value());
            if (shown.elapsed() > 3000) {
                poll.stop();
                test->Close(1);
            }
        });
        poll.start(50);
        TestMicrophone(window.get(), kVoice);
    }
    EXPECT_TRUE(messages.texts.empty()) << messages.texts[0].toStdString();
    EXPECT_GT(cases[1].highest, 5);
    EXPECT_LT(cases[0].highest * 3, cases[1].highest) << "cleaned " << cases[0].highest << ", raw " << cases[1].highest;
}

TEST_F(MicMeter, CameraPageShowsWhatItsEngineHears) {
    RegisterCaptureSource("Pattern", DeviceKind::Video, LavfiSource("testsrc2=size=320x240:rate=25,realtime"));
    int cleaned = 0, raw = 0;
    std::atomic<bool> done{false};
    std::thread script([&] {
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("cameraRecordBtn")); }));
        CCameraRecordWnd* page = nullptr;
        if (Eventually([&] { return (page = OnUi([] { return VisibleWindow<CCameraRecordWnd>(); })); })) {
            auto* meter = OnUi([&] { return page->FindControl<CMyProgressUI>("micLevelMeter"); });
            auto* box = OnUi([&] { return page->FindControl<QAbstractButton>("noiseSuppressCheck"); });
            OnUi([&] {
                page->FindControl<QComboBox>("videoCombo")->setCurrentText("Pattern");
                auto* audio = page->FindControl<QComboBox>("audioCombo");
                audio->setCurrentIndex(audio->findText(kVoice));
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            cleaned = HighestOver(meter, 1000);
            ClickAt(OnUi([&] { return box->mapToGlobal(QPoint(8, box->height() / 2)); }));
            EXPECT_TRUE(Eventually([&] { return OnUi([&] { return !box->isChecked(); }); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            raw = HighestOver(meter, 1000);
            OnUi([&] { page->Close(0); });
        }
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 60000));
    script.join();
    UnregisterCaptureSource("Pattern", DeviceKind::Video);
    EXPECT_GT(raw, 5) << "the room's noise reaches the meter";
    EXPECT_LT(cleaned * 3, raw) << "cleaned " << cleaned << ", raw " << raw;
}
