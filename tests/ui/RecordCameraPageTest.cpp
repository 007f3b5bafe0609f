// The camera page with a test-pattern camera registered through the device seam and the
// sine microphone (with the computer's sound): live preview, start, pause, resume, stop, the
// file listed; a camera that cannot be opened is refused.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <atomic>
#include <thread>

#include "media/CaptureDevices.h"
#include "record/CameraRecording.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"
#include "store/RecordHistory.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/RecordDriver.h"
#include "tests/ui/UiTestApp.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/main/CMainWnd.h"
#include "ui/record/CCameraRecordWnd.h"
#include "ui/record/CameraRecordController.h"
#include "ui/toolkit/MenuWnd.h"

namespace {

// Names under which the fixture registers its capture sources. The second one's graph names no
// real filter, and the tests expect opening it to be refused.
const char kCamera[] = "Test Pattern Camera";
const char kBrokenCamera[] = "Broken Camera";

// Each test needs a display and sound. SetUp registers both cameras and shows the main window, and
// TearDown unregisters them so that later tests don't list them.
struct CameraPage : ::testing::Test {
    void SetUp() override {
        QC_REQUIRE_DISPLAY();
        QC_REQUIRE_SOUND();
        DisplayApp();
        // testsrc2 at 640x480 and 25 frames per second; realtime paces the frames to the wall
        // clock, so recorded durations follow real time.
        RegisterCaptureSource(kCamera, DeviceKind::Video,
                              LavfiSource("testsrc2=size=640x480:rate=25,realtime"));
        RegisterCaptureSource(kBrokenCamera, DeviceKind::Video, LavfiSource("nosuchsource"));
        window = std::make_unique<CMainWnd>();
        ASSERT_TRUE(window->Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
        window->CenterWindow();
        window->ShowWindow(true);
        // Gives the window time to map and lay out before a script clicks at screen positions in
        // it.
        Pump(300);
    }
    void TearDown() override {
        UnregisterCaptureSource(kCamera, DeviceKind::Video);
        UnregisterCaptureSource(kBrokenCamera, DeviceKind::Video);
    }

    // Gives the script up to 60 s beside the event loop. The finish step closes any camera page
    // still visible, so its modal loop ends and the main thread gets back control even when the
    // script stopped early on a failed ASSERT.
    void RunScript(const std::function<void()>& script) {
        EXPECT_TRUE(RunScriptBesideLoop(script, 60000, [] {
            OnUi([] {
                if (CCameraRecordWnd* page = VisibleWindow<CCameraRecordWnd>()) page->Close(0);
            });
        }));
    }

    std::unique_ptr<CMainWnd> window;
};

}  // namespace

TEST_F(CameraPage, RecordsTheCameraWithoutThePauseAndListsTheFile) {
    const std::string microphone = SineMicrophone();
    const std::string folder = TestDir() + "/camera";
    // Every message box is answered Cancel; the close step further down relies on that to keep
    // recording.
    MessageRecorder messages(kMessageCancel);
    RunScript([&] {
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("cameraRecordBtn")); }));
        CCameraRecordWnd* page = nullptr;
        // The page is assigned inside the condition, so the pointer is kept once the page shows.
        ASSERT_TRUE(Eventually([&] { return (page = OnUi([] { return VisibleWindow<CCameraRecordWnd>(); })); }));
        auto* controller = static_cast<CameraRecordController*>(OnUi([&] { return page->controller(); }));
        // UI thread only.
        auto button = [&](const char* name) { return page->FindControl<QAbstractButton>(name); };
        OnUi([&] {
            page->FindControl<QComboBox>("videoCombo")->setCurrentText(kCamera);
            page->FindControl<QComboBox>("audioCombo")->setCurrentText(QString::fromStdString(microphone));
            page->FindControl<QLineEdit>("savePathEdit")->setText(QString::fromStdString(folder));
            page->FindControl<QLineEdit>("fileNameEdit")->setText("camera");
        });
        // The computer's sound joins the microphone: the box opens it, and start waits for it.
        QAbstractButton* systemSound = OnUi([&] { return button("systemSoundCheck"); });
        // The box has to start unchecked, or the click below would turn the system sound off.
        ASSERT_TRUE(OnUi([&] { return systemSound->isVisible() && !systemSound->isChecked(); }));
        // Clicks 8 pixels in from the left at mid-height, on the check box's indicator rather than
        // on its centre.
        ClickAt(OnUi([&] { return systemSound->mapToGlobal(QPoint(8, systemSound->height() / 2)); }));
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return systemSound->isChecked(); }); }));
        // Start becomes enabled only once the computer's sound has been opened, so this waits for
        // it.
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return button("startBtn")->isEnabled(); }); }));
        EXPECT_FALSE(OnUi([&] { return button("stopBtn")->isEnabled(); }));
        EXPECT_TRUE(Eventually([&] {
            return OnUi([&] { return !page->FindControl<CSDLPlayerViewUI>("videoPlayer")->lastPicture().isNull(); });
        })) << "the camera shows live";

        ClickAt(OnUi([&] { return CentreOf(button("startBtn")); }));
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return controller->recording(); }); }));
        // The device choices are locked for as long as the recording runs.
        EXPECT_FALSE(OnUi([&] { return page->FindControl<QComboBox>("videoCombo")->isEnabled(); }));
        EXPECT_FALSE(OnUi([&] { return systemSound->isEnabled(); }));
        // About 1.5 s recording, then the pause, then 1.5 s paused.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ClickAt(OnUi([&] { return CentreOf(button("pauseBtn")); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // Closing while recording asks; Cancel keeps it going.
        ClickAt(OnUi([&] { return CentreOf(button("closeBtn")); }));
        // Closing asks exactly once; with Cancel, both the recording and the page have to remain.
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return messages.texts.size(); }) == 1u; }));
        EXPECT_TRUE(OnUi([&] { return controller->recording() && page->isVisible(); }));
        ClickAt(OnUi([&] { return CentreOf(button("resumeBtn")); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // About 3 s of recording time, well under ten seconds, so the clock still reads 0:00:0x.
        EXPECT_TRUE(OnUi([&] { return page->FindControl<QLabel>("timeLabel")->text(); }).startsWith("0:00:0"));
        ClickAt(OnUi([&] { return CentreOf(button("stopBtn")); }));
        EXPECT_TRUE(Eventually([] { return OnUi([] { return VisibleWindow<CCameraRecordWnd>() == nullptr; }); }))
            << "the page closes once the file is finished";
    });
    // Checked again on the main thread, after the script thread has finished.
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "正在录制，是否停止录制？");
    const std::string path = folder + "/camera.mp4";
    // The history entry can come after the page has closed, so it is polled for up to 10 s.
    EXPECT_TRUE(WaitFor([&] {
        for (const RecordItem& item : DataStore::instance().recordHistory().items())
            if (item.FilePath == path) return true;
        return false;
    }, 10000));
    // The test-pattern camera's size, the microphone's audio, and the system sound choice saved in
    // the settings.
    EXPECT_EQ(VideoSize(path), "640x480");
    EXPECT_TRUE(HasAudio(path));
    EXPECT_TRUE(DataStore::instance().paramSetting().RecordSystemSound);
    // About 1.7 s before the pause and 1.8 s after it (the clicks take their time); with
    // the 1.5 s pause in it, it would pass 5 s.
    EXPECT_GT(MediaSeconds(path), 2.9);
    EXPECT_LT(MediaSeconds(path), 4.6) << "the pause is left out";
}

// Selecting the broken camera in the combo is enough to make the page try it and warn.
TEST_F(CameraPage, CameraThatCannotOpenIsRefusedAndStartStaysDisabled) {
    MessageRecorder messages;
    RunScript([&] {
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("cameraRecordBtn")); }));
        CCameraRecordWnd* page = nullptr;
        ASSERT_TRUE(Eventually([&] { return (page = OnUi([] { return VisibleWindow<CCameraRecordWnd>(); })); }));
        OnUi([&] { page->FindControl<QComboBox>("videoCombo")->setCurrentText(kBrokenCamera); });
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return !messages.texts.empty(); }); }));
        // 300 ms more gives a late enable the chance to show before start is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(OnUi([&] { return page->FindControl<QAbstractButton>("startBtn")->isEnabled(); }));
    });
    ASSERT_FALSE(messages.texts.empty());
    EXPECT_EQ(messages.texts.back(), "摄像头正在被其他程序占用，请先关闭占用程序");
    // The refusal comes as a warning, with the caption "警告".
    EXPECT_EQ(messages.captions.back(), "警告");
}

// "退出" from the tray while the camera page records asks first, like a screen recording,
// and on yes the file is finished and listed before the program ends.
TEST_F(CameraPage, QuittingFromTheTrayWhileRecordingAsksAndListsTheFile) {
    // Runs its own script thread instead of RunScript, with no finish step. The main thread keeps
    // the loop going for up to 90 s.
    const std::string folder = TestDir() + "/camera-quit";
    MessageRecorder yes(kMessageYes);
    // Set only at the script's end. A failed ASSERT returns from the lambda earlier and leaves it
    // false, so the wait below runs out.
    std::atomic<bool> done{false};
    std::thread script([&] {
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("cameraRecordBtn")); }));
        CCameraRecordWnd* page = nullptr;
        ASSERT_TRUE(Eventually([&] { return (page = OnUi([] { return VisibleWindow<CCameraRecordWnd>(); })); }));
        auto* controller = static_cast<CameraRecordController*>(OnUi([&] { return page->controller(); }));
        OnUi([&] {
            page->FindControl<QComboBox>("videoCombo")->setCurrentText(kCamera);
            page->FindControl<QLineEdit>("savePathEdit")->setText(QString::fromStdString(folder));
            page->FindControl<QLineEdit>("fileNameEdit")->setText("quit");
        });
        // Looked up again on each use, always inside OnUi.
        auto start = [&] { return page->FindControl<QAbstractButton>("startBtn"); };
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return start()->isEnabled(); }); }));
        ClickAt(OnUi([&] { return CentreOf(start()); }));
        // Records about 1.5 s before quitting, which the duration check at the end relies on.
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return controller->recording(); }); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // The tray menu's exit, while the page's own loop runs.
        OnUi([&] {
            window->OnTrayRightClick(QPoint(10, 10));
            for (QAction* action : window->trayMenu()->actions())
                if (action->objectName() == "exit") action->trigger();
        });
        // Up to 30 s for the window to be destroyed, which takes in the question and finishing the
        // file.
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return !WindowImplBase::Exists(window.get()); }); }, 30000));
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 90000));
    script.join();
    EXPECT_EQ(yes.texts, std::vector<QString>{"正在录制，是否停止录制并退出？"});
    // No camera recording may be left running after the quit.
    EXPECT_FALSE(CameraRecording::anyInProgress());
    const std::string path = folder + "/quit.mp4";
    bool listed = false;
    // The file has to be in the history before the program ends, not only on disk.
    for (const RecordItem& item : DataStore::instance().recordHistory().items()) listed = listed || item.FilePath == path;
    EXPECT_TRUE(listed);
    // About 1.5 s were recorded before the quit, so more than a second has to be in the file.
    EXPECT_GT(MediaSeconds(path), 1.0);
}
