// Quitting while a recording runs asks first; on yes the recording is finished and listed.
// A failure the engine reports after the start reaches the user in a box, also while the
// main window is hidden.
#include <QAction>
#include <filesystem>

#include "core/BroadcastCenter.h"
#include "core/EngineFailure.h"
#include "record/DSRecorder.h"
#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/RecordDriver.h"
#include "tests/ui/UiTestApp.h"
#include "ui/AreaRect.h"
#include "ui/main/CMainWnd.h"
#include "ui/toolkit/MenuWnd.h"

namespace {

bool Listed(const std::string& path) {
    for (const RecordItem& item : DataStore::instance().recordHistory().items())
        if (item.FilePath == path) return true;
    return false;
}

void QuitFromTheTray(CMainWnd& window) {
    window.OnTrayRightClick(QPoint(10, 10));
    ASSERT_NE(window.trayMenu(), nullptr);
    for (QAction* action : window.trayMenu()->actions())
        if (action->objectName() == "exit") action->trigger();
}

}  // namespace

TEST(RecordQuit, QuittingWhileRecordingAsksAndFinishesTheFile) {
    QC_REQUIRE_DISPLAY();
    OffscreenApp();
    CMainWnd window;
    ASSERT_TRUE(window.Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
    window.show();
    const std::string path = TestDir() + "/quit.mp4";
    ASSERT_TRUE(BeginRecording(window, new DSRecorder(path, "", "")));
    Pump(1000);

    {
        MessageRecorder no(kMessageNo);
        window.Close(1);
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_EQ(no.texts[0], "正在录制，是否停止录制并退出？");
        EXPECT_EQ(no.captions[0], "Quillcast");
    }
    EXPECT_TRUE(WindowImplBase::Exists(&window)) << "No keeps the program running";
    EXPECT_EQ(window.recordState(), kRecordRecording);

    MessageRecorder yes(kMessageYes);
    window.Close(1);
    EXPECT_FALSE(WindowImplBase::Exists(&window));
    EXPECT_EQ(window.recordState(), kRecordIdle);
    EXPECT_FALSE(window.keysGrabbed());
    bool listed = false;
    for (const RecordItem& item : DataStore::instance().recordHistory().items())
        listed = listed || item.FilePath == path;
    EXPECT_TRUE(listed) << "finished and listed before the window went";
    EXPECT_GT(MediaSeconds(path), 0.5);
}

TEST(RecordQuit, EngineFailuresAreShownWhileTheWindowIsHidden) {
    OffscreenApp();
    CMainWnd window;
    ASSERT_TRUE(window.Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
    window.ShowWindow(false);
    MessageRecorder messages;
    ReportEngineFailure({EngineFailure::kRecording, "磁盘已满，录制已停止", "/videos/lesson.mp4"});
    ASSERT_TRUE(WaitFor([&] { return !messages.texts.empty(); }));
    EXPECT_EQ(messages.texts[0], "磁盘已满，录制已停止\n/videos/lesson.mp4");
    EXPECT_EQ(messages.captions[0], "Quillcast");
    EXPECT_EQ(messages.kinds[0], MessageButtons::Error) << "with the error icon";
}

// "退出" from the tray ends the program cleanly whatever the recording is doing: the windows
// that the stop closes (countdown, control bar, area frame) are not called again by the
// broadcast that closes them all. A recording is finished and listed; one stopped during
// its countdown leaves neither file nor row.
TEST(RecordQuit, QuittingFromTheTrayEndsCleanlyInEveryRecordingState) {
    QC_REQUIRE_DISPLAY();
    OffscreenApp();
    enum State { kIdle, kCountdown, kRecording, kPaused };
    const struct {
        const char* name;
        State state;
    } cases[] = {{"idle", kIdle}, {"countdown", kCountdown}, {"recording", kRecording}, {"paused", kPaused}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMainWnd window;
        ASSERT_TRUE(window.Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
        window.show();
        const std::string path = TestDir() + "/quit-" + c.name + ".mp4";
        if (c.state == kCountdown) {
            BroadcastCenter::instance().Send(StartRecord, new DSRecorder(path, "", ""));
            ASSERT_TRUE(WaitFor([&] { return window.recordState() == kRecordCountingDown; }, 10000));
        } else if (c.state != kIdle) {
            ASSERT_TRUE(BeginRecording(window, new DSRecorder(path, "", "")));
            BroadcastCenter::instance().Send(ShowAreaFrame, new AreaRect{100, 100, 320, 240});
            Pump(1000);
            if (c.state == kPaused) window.OnTrayLeftClick();  // pauses and shows the control bar
        }

        MessageRecorder yes(kMessageYes);
        QuitFromTheTray(window);
        ASSERT_TRUE(WaitFor([&] { return !WindowImplBase::Exists(&window); }, 20000));
        EXPECT_EQ(window.recordState(), kRecordIdle);
        EXPECT_EQ(yes.texts.size(), c.state == kIdle ? 0u : 1u);
        EXPECT_TRUE(DSRecorder::waitUntilAllFinished(10000));
        Pump();
        const bool recorded = c.state == kRecording || c.state == kPaused;
        EXPECT_EQ(std::filesystem::exists(path), recorded);
        EXPECT_EQ(Listed(path), recorded);
    }
}
