// The main window: pages under the tabs, the UI dispatcher it installs, the recording
// state as the tray shows it, the tray menu, and the frame around a recorded area.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <atomic>
#include <thread>

#include "core/BroadcastCenter.h"
#include "core/UiDispatcher.h"
#include "editor/EditTask.h"
#include "editor/EditTaskList.h"
#include "record/DSRecorder.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/HistoryTestSupport.h"
#include "tests/ui/UiTestApp.h"
#include "ui/main/CMainWnd.h"
#include "ui/main/SavedNotice.h"
#include "ui/record/CRecordControlWnd.h"
#include "ui/CUniversalWnd.h"
#include "ui/toolkit/MenuWnd.h"

namespace {

std::unique_ptr<CMainWnd> MakeMainWindow() {
    auto window = std::make_unique<CMainWnd>();
    // The LastError message is built only if Create fails, so a failure reports its cause.
    EXPECT_TRUE(window->Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 800, 572)))
        << window->LastError().toStdString();
    window->show();
    return window;
}

struct MainWindowTest : ::testing::Test {
    void SetUp() override { OffscreenApp(); }
};

// A whole-screen recorder without sound; the main window starts it.
DSRecorder* NewRecorder() { return new DSRecorder(TestDir() + "/recording.mp4", "", ""); }

}  // namespace

TEST_F(MainWindowTest, SkinSizeTitleAndTabsSwitchingPages) {
    auto window = MakeMainWindow();
    EXPECT_EQ(window->windowTitle(), "Quillcast");
    // Create asks for 800x572, but the window ends at 900x700, its minimum size.
    EXPECT_EQ(window->minimumSize(), QSize(900, 700));
    EXPECT_EQ(window->size(), QSize(900, 700));
    EXPECT_TRUE(window->FindControl<QLabel>("version")->text().isEmpty());
    EXPECT_EQ(window->FindControl<QAbstractButton>("loginBtn")->text(), "登录");

    auto* pages = window->FindControl<QStackedWidget>("tab_switch");
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 3);
    struct Case {
        const char* tab;
        int page;
    };
    // The tabs are clicked in the order setting, edit, record, so each click moves to a new page
    // index.
    for (const Case& c : {Case{"settingTab", 2}, Case{"editTab", 1}, Case{"recordTab", 0}}) {
        window->FindControl<QAbstractButton>(c.tab)->click();
        EXPECT_EQ(pages->currentIndex(), c.page) << c.tab;
    }
    window->FindControl<QAbstractButton>("editFileOption")->click();
    EXPECT_EQ(window->FindControl<QStackedWidget>("edit_switch")->currentIndex(), 1);
    window->FindControl<QAbstractButton>("headTailOption")->click();
    EXPECT_EQ(window->FindControl<QStackedWidget>("setting_switch")->currentIndex(), 3);
}

TEST_F(MainWindowTest, WorkFromOtherThreadsRunsOnTheUiThreadAndIsDroppedOnceTheWindowIsGone) {
    auto window = MakeMainWindow();
    std::atomic<bool> ranOnUi{false};
    std::atomic<bool> posted{false};
    const std::thread::id ui = std::this_thread::get_id();
    // The UI thread is blocked in join while the worker posts. RunOnUiThread must therefore return
    // without waiting for the work. The id comparison then proves the work ran on the UI thread.
    std::thread worker([&] {
        RunOnUiThread([&] { ranOnUi = std::this_thread::get_id() == ui; });
        posted = true;
    });
    worker.join();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(WaitFor([&] { return ranOnUi.load(); }));

    // Posted while the window exists, delivered after it has gone: never run.
    std::atomic<bool> ranLate{false};
    std::thread late([&] { RunOnUiThread([&] { ranLate = true; }); });
    late.join();
    // The work is still queued when the window is destroyed. Pump(50) delivers the queue, and the
    // work must not run.
    window.reset();
    Pump(50);
    EXPECT_FALSE(ranLate);
}

TEST_F(MainWindowTest, RecordingStatesDriveTheTrayTooltipIconBlinkAndMenu) {
    QC_REQUIRE_DISPLAY();  // the recorder captures the X screen
    auto window = MakeMainWindow();
    TrayIcon& tray = window->trayIcon();
    BroadcastCenter& center = BroadcastCenter::instance();
    // Each right click rebuilds the tray menu and returns the names of its visible items. When
    // there is no menu, the result is an empty list.
    auto menuItems = [&] {
        window->OnTrayRightClick(QPoint(500, 500));
        return window->trayMenu() ? window->trayMenu()->VisibleItems() : QStringList();
    };
    EXPECT_EQ(tray.tip(), "Quillcast");
    EXPECT_EQ(menuItems(), QStringList({"show", "screen", "exit"}));

    center.Send(StartRecord);  // a resume while idle means nothing
    Pump();
    EXPECT_EQ(window->recordState(), kRecordIdle);

    center.Send(StartRecord, NewRecorder());
    EXPECT_TRUE(WaitFor([&] { return window->recordState() == kRecordCountingDown; }, 10000))
        << "the recorder opens its devices off the UI thread";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tray.tip(), "准备录制");
    EXPECT_EQ(tray.currentIcon(), kRecordingTrayIcon);
    EXPECT_EQ(menuItems(), QStringList({"stop", "exit"})) << "no resume over the first countdown";

    center.Send(RecordStarted);
    Pump();
    EXPECT_EQ(window->recordState(), kRecordRecording);
    // The state, then the time recorded, for a teacher who tucked the bar away.
    EXPECT_EQ(tray.tip(), "单击暂停录制\n已录制时长：00:00:00");
    EXPECT_EQ(menuItems(), QStringList({"pause", "stop"}));
    EXPECT_TRUE(window->IsTimerRunning(kBlinkTimer));
    // Waiting 2500 ms spans at least two one-second blink periods, so the blanked phase is caught.
    EXPECT_TRUE(WaitFor([&] { return tray.blanked(); }, 2500)) << "blinks every second";

    center.Send(PauseRecord);
    Pump();
    EXPECT_EQ(window->recordState(), kRecordPaused);
    // Only the prefix is compared, because the seconds recorded before the pause depend on timing.
    EXPECT_TRUE(tray.tip().startsWith("已暂停录制\n已录制时长：00:00:0")) << tray.tip().toStdString();
    EXPECT_FALSE(tray.blanked()) << "steady while paused";
    EXPECT_FALSE(window->IsTimerRunning(kBlinkTimer));
    EXPECT_EQ(menuItems(), QStringList({"resume", "stop"}));

    center.Send(StopRecord);
    Pump();
    EXPECT_EQ(window->recordState(), kRecordIdle);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tray.tip(), "Quillcast");
    EXPECT_EQ(tray.currentIcon(), kIdleTrayIcon);
    EXPECT_EQ(menuItems(), QStringList({"show", "screen", "exit"}));
}

TEST_F(MainWindowTest, ElapsedTimeLeavesOutThePause) {
    QC_REQUIRE_DISPLAY();  // the recorder captures the X screen
    auto window = MakeMainWindow();
    BroadcastCenter& center = BroadcastCenter::instance();
    ASSERT_TRUE(BeginRecording(*window, NewRecorder()));
    Pump(100);
    // About 100 ms is recorded, then 400 ms paused, then about 100 ms more. The elapsed time must
    // grow by at least 90 ms and by less than 390 ms, so the pause cannot be in it. The 10 ms
    // margins allow for timer slack.
    center.Send(PauseRecord);
    Pump(10);
    const int64_t atPause = window->ElapsedMs();
    Pump(400);
    EXPECT_EQ(window->ElapsedMs(), atPause) << "the clock stands still while paused";
    // Resuming is sent as StartRecord followed by RecordResumed.
    center.Send(StartRecord);
    center.Send(RecordResumed);
    Pump(100);
    const int64_t elapsed = window->ElapsedMs();
    EXPECT_GE(elapsed, atPause + 90);
    EXPECT_LT(elapsed, atPause + 390) << "the 400 ms pause is not counted";
}

TEST_F(MainWindowTest, TrayLeftClickTogglesTheWindowAndPausesARecording) {
    QC_REQUIRE_DISPLAY();  // the recorder captures the X screen
    auto window = MakeMainWindow();
    // While idle, a left click only toggles visibility.
    window->OnTrayLeftClick();
    EXPECT_FALSE(window->isVisible());
    window->OnTrayLeftClick();
    EXPECT_TRUE(window->isVisible());

    ASSERT_TRUE(BeginRecording(*window, NewRecorder()));
    // While recording, a left click pauses the recording, and the window stays hidden.
    window->OnTrayLeftClick();
    Pump();
    EXPECT_EQ(window->recordState(), kRecordPaused);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, TrayMenuExitClosesEveryWindow) {
    auto window = MakeMainWindow();
    window->OnTrayRightClick(QPoint(10, 10));
    ASSERT_NE(window->trayMenu(), nullptr);
    // The exit action is found by its object name. The window's removal is waited for, not checked
    // at once.
    for (QAction* action : window->trayMenu()->actions())
        if (action->objectName() == "exit") action->trigger();
    EXPECT_TRUE(WaitFor([&] { return !WindowImplBase::Exists(window.get()); }));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, AreaFrameSurroundsTheAreaAndLeavesItsInsideUncovered) {
    auto window = MakeMainWindow();
    std::thread sender([] {
        // The rectangle is allocated and passed with the broadcast from a worker thread.
        BroadcastCenter::instance().Send(ShowAreaFrame, new AreaRect{100, 200, 640, 360});
    });
    // The sender waits for the window thread, as a sent window message would.
    ASSERT_TRUE(WaitFor([&] { return window->areaFrame() != nullptr; }));
    sender.join();
    CUniversalWnd* frame = window->areaFrame();
    // The frame starts 3 pixels before the area and ends 4 after it. The width is 3 + 640 + 4 =
    // 647 and the height is 3 + 360 + 4 = 367, starting at 100 - 3 = 97 and 200 - 3 = 197.
    EXPECT_EQ(frame->geometry(), QRect(97, 197, 647, 367));
    EXPECT_TRUE(frame->isVisible());
    const QRegion mask = frame->mask();
    // (0,0) and (646,366) are the frame's outer border corners and lie in the mask. (3,3) is the
    // area's first pixel at frame offset 3, and (300,200) is deeper inside; both lie outside the
    // mask.
    EXPECT_TRUE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(646, 366)));
    EXPECT_FALSE(mask.contains(QPoint(3, 3))) << "the recorded area's first pixel";
    EXPECT_FALSE(mask.contains(QPoint(300, 200)));

    BroadcastCenter::instance().Send(HideAreaFrame);
    // The hide is sent on the UI thread, so the frame is already gone when Send returns.
    EXPECT_EQ(window->areaFrame(), nullptr);
}

// F10 hands the file over in a notice that blocks nothing: its name, and play, edit and
// open-folder one click away. The bar shows the state and the time while recording, out of
// the recorded area.
TEST_F(MainWindowTest, AStoppedRecordingIsHandedOverInANoticeThatBlocksNothing) {
    QC_REQUIRE_DISPLAY();
    auto window = MakeMainWindow();
    MessageRecorder boxes;
    ASSERT_TRUE(BeginRecording(*window, NewRecorder()));
    ASSERT_NE(window->controlBar(), nullptr) << "the state and the time show while recording";
    EXPECT_TRUE(window->controlBar()->isVisible());
    EXPECT_TRUE(window->trayIcon().tip().contains("已录制时长：")) << window->trayIcon().tip().toStdString();
    // The recording runs about 1.5 s before the stop.
    Pump(1500);
    BroadcastCenter::instance().Send(StopRecord);
    ASSERT_TRUE(WaitFor([&] { return window->savedNotice() != nullptr; }, 10000));
    SavedNotice* notice = window->savedNotice();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->findChild<QLabel*>("savedTitleLabel")->text(), "已保存：recording.mp4");
    EXPECT_EQ(notice->findChild<QLabel*>("savedNoteLabel"), nullptr) << "nothing was lost";
    for (const char* button : {"playSavedBtn", "editSavedBtn", "folderSavedBtn"})
        EXPECT_NE(notice->findChild<QAbstractButton*>(button), nullptr) << button;
    // No modal widget and no message box show that the notice blocks nothing.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(boxes.texts.empty());
    notice->findChild<QAbstractButton*>("closeSavedBtn")->click();
    EXPECT_TRUE(WaitFor([&] { return window->savedNotice() == nullptr; }));
}

// A generation that ends while the teacher does something else is told by the desktop,
// whatever window shows.
TEST_F(MainWindowTest, AFinishedGenerationIsToldByTheDesktop) {
    auto window = MakeMainWindow();
    // The one-second clip matches the 1000 ms project.
    EditItem* project = AddProject(MakeClip("told.mp4", 1), 1000);
    EditTask* task = EditTaskList::instance().createTask(*project, nullptr);
    const std::string output = task->outputPath();
    task->execute(1);
    // Generation can take up to 60 s. The desktop message is awaited through the tray's last
    // message.
    ASSERT_TRUE(WaitFor([&] { return !window->trayIcon().lastMessage().isEmpty(); }, 60000));
    EXPECT_EQ(window->trayIcon().lastMessage(),
              QStringLiteral("视频已生成\n") + QString::fromStdString(output.substr(output.rfind('/') + 1)));
}
