// Recording from the window as a teacher does it, under ./test.sh's Xvfb, tray and
// PulseAudio: the record page, the screen page and its checks, the area selection, the
// countdown, F8/F10, the tray and the control bar, and the file in the record history.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/BroadcastCenter.h"
#include "media/CaptureDevices.h"
#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/RecordDriver.h"
#include "tests/ui/UiTestApp.h"
#include "ui/main/CMainWnd.h"
#include "ui/record/CCountDownWnd.h"
#include "ui/record/CRecordControlWnd.h"
#include "ui/record/CScreenRecordWnd.h"
#include "ui/record/CScreenSelectTipWnd.h"
#include "ui/record/CScreenSelectWnd.h"
#include "ui/record/ScreenRecordController.h"

namespace {

struct RecordFlow : ::testing::Test {
    void SetUp() override {
        QC_REQUIRE_DISPLAY();
        QC_REQUIRE_SOUND();
        DisplayApp();
        ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
        window = std::make_unique<CMainWnd>();
        ASSERT_TRUE(window->Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
        window->CenterWindow();
        window->ShowWindow(true);
        ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
        Pump(300);
    }

    // Runs the script on a thread of its own while this thread runs the event loop.
    void RunScript(const std::function<void()>& script, int timeoutMs = 90000) {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            script();
            done = true;
        });
        const bool finished = WaitFor([&] { return done.load(); }, timeoutMs);
        if (!finished) {
            // Let the script's own waits run out rather than leave it blocked on this loop.
            WaitFor([&] { return done.load(); }, 60000);
        }
        thread.join();
        EXPECT_TRUE(finished) << "the script ran out of time";
    }

    // Script thread: opens the screen page from the record page.
    ScreenRecordController* OpenScreenPage() {
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("screenRecordBtn")); }));
        CScreenRecordWnd* page = nullptr;
        if (!Eventually([&] { return (page = OnUi([] { return VisibleWindow<CScreenRecordWnd>(); })); }))
            return nullptr;
        return static_cast<ScreenRecordController*>(OnUi([&] { return page->controller(); }));
    }

    // Script thread: fills the output and the microphone, as a user would before starting.
    void FillPage(ScreenRecordController* page, const std::string& folder, const std::string& name,
                  const std::string& microphone) {
        OnUi([&] {
            CBaseWnd* wnd = page->window();
            wnd->FindControl<QLineEdit>("savePathEdit")->setText(QString::fromStdString(folder));
            wnd->FindControl<QLineEdit>("fileNameEdit")->setText(QString::fromStdString(name));
            auto* audio = wnd->FindControl<QComboBox>("audioCombo");
            const int row = microphone.empty() ? 0 : audio->findText(QString::fromStdString(microphone));
            audio->setCurrentIndex(row);
        });
    }

    void ClickControl(CBaseWnd* wnd, const char* name) {
        ClickAt(OnUi([&] { return CentreOf(wnd->FindControl<QWidget>(name)); }));
    }

    RecordState State() { return OnUi([&] { return window->recordState(); }); }

    bool WaitState(RecordState state, int timeoutMs = 10000) {
        return Eventually([&] { return State() == state; }, timeoutMs);
    }

    // The path of a recording listed in the record history, waiting for it.
    bool Listed(const std::string& path) {
        return WaitFor([&] {
            for (const RecordItem& item : DataStore::instance().recordHistory().items())
                if (item.FilePath == path) return true;
            return false;
        }, 20000);
    }

    std::unique_ptr<CMainWnd> window;
};

}  // namespace

TEST_F(RecordFlow, WholeScreenWithSinePausedByF8ResumedThroughTheCountdownStoppedByF10) {
    const std::string microphone = SineMicrophone();
    ASSERT_FALSE(microphone.empty());
    const std::string folder = TestDir() + "/lessons";
    MessageRecorder messages;
    int64_t pausedMs = 0;
    RunScript([&] {
        ScreenRecordController* page = OpenScreenPage();
        ASSERT_NE(page, nullptr);
        FillPage(page, folder, "whole", microphone);
        ClickControl(page->window(), "startRecordBtn");
        ASSERT_TRUE(Eventually([&] { return OnUi([] { return VisibleWindow<CCountDownWnd>() != nullptr; }); }))
            << "the countdown shows";
        EXPECT_FALSE(OnUi([&] { return window->isVisible(); })) << "the main window hides";
        EXPECT_TRUE(OnUi([&] { return window->keysGrabbed(); }));
        ASSERT_TRUE(WaitState(kRecordRecording)) << "after the countdown";
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        PressKey("F8");
        ASSERT_TRUE(WaitState(kRecordPaused, 3000));
        pausedMs = OnUi([&] { return window->ElapsedMs(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        PressKey("F8");
        ASSERT_TRUE(WaitState(kRecordCountingDown, 3000)) << "resumed through a countdown";
        ASSERT_TRUE(WaitState(kRecordRecording, 6000));
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        PressKey("F10");
        ASSERT_TRUE(WaitState(kRecordIdle, 3000));
    });
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front().toStdString();
    EXPECT_TRUE(window->isVisible()) << "back after the stop";
    EXPECT_FALSE(window->keysGrabbed()) << "the grab ends with the recording";
    EXPECT_NEAR(pausedMs, 3000, 700);

    const std::string path = folder + "/whole.mp4";
    ASSERT_TRUE(Listed(path));
    // 3 s before the pause and 2 s after the resume; the pause and the countdowns are not in it.
    EXPECT_NEAR(MediaSeconds(path), 5.0, 1.0);
    EXPECT_EQ(VideoSize(path), "1920x1080");
    EXPECT_TRUE(HasAudio(path));

    // The keys are the desktop's again: F8 now starts nothing.
    PressKey("F8");
    Pump(800);
    EXPECT_EQ(window->recordState(), kRecordIdle);
    EXPECT_EQ(window->countdown() ? window->countdown()->isVisible() : false, false);
}
