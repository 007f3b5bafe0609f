// Recording from the window as a teacher does it, under ./test.sh's Xvfb, tray and
// PulseAudio: the record page, the screen page and its checks, the area selection, the
// countdown, F8/F10, the tray and the control bar, and the file in the record history.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>

#include "core/BroadcastCenter.h"
#include "media/CaptureDevices.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"
#include "store/RecordHistory.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/RecordDriver.h"
#include "tests/ui/UiTestApp.h"
#include "ui/CUniversalWnd.h"
#include "ui/main/CMainWnd.h"
#include "ui/record/CCountDownWnd.h"
#include "ui/record/CRecordControlWnd.h"
#include "ui/record/CScreenRecordWnd.h"
#include "ui/record/CScreenSelectTipWnd.h"
#include "ui/record/CScreenSelectWnd.h"
#include "ui/record/ScreenRecordController.h"
#include "ui/toolkit/MenuWnd.h"

namespace {

// The numbers and buttons under the area being chosen, while a selection shows (UI thread).
CScreenSelectTipWnd* ShownSelectionTip() {
    CScreenSelectWnd* selection = VisibleWindow<CScreenSelectWnd>();
    return selection && selection->tip() && selection->tip()->isVisible() ? selection->tip() : nullptr;
}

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
        // A script that stopped half-way may leave pages running their own loops, which
        // would keep this thread's loop from ever seeing it end.
        const bool finished = RunScriptBesideLoop(script, timeoutMs, [&] {
            // Runs on the UI thread: any top-level window other than the main one that is still
            // inside its own modal loop is closed with 0, so those nested loops return and the
            // script's end can be seen.
            OnUi([&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* other = qobject_cast<WindowImplBase*>(widget);
                    if (other && other != window.get() && other->IsModalRunning()) other->Close(0);
                }
            });
        });
        EXPECT_TRUE(finished) << "the script ran out of time";
    }

    // Script thread: opens the screen page from the record page.
    ScreenRecordController* OpenScreenPage() {
        // The coordinates are computed on the UI thread and the click is made from the script
        // thread, so the event loop stays free to handle it.
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("screenRecordBtn")); }));
        CScreenRecordWnd* page = nullptr;
        // The assignment inside the predicate keeps the last page found, so a successful wait
        // leaves it holding the visible page; a failed wait returns null, which each test asserts
        // against.
        if (!Eventually([&] { return (page = OnUi([] { return VisibleWindow<CScreenRecordWnd>(); })); }))
            return nullptr;
        return static_cast<ScreenRecordController*>(OnUi([&] { return page->controller(); }));
    }

    // Script thread: fills the output and the microphone, as a user would before starting.
    void FillPage(ScreenRecordController* page, const std::string& folder, const std::string& name,
                  const std::string& microphone) {
        OnUi([&] {
            // The fields are set straight on the widgets, not typed, so no key events are
            // involved.
            CBaseWnd* wnd = page->window();
            wnd->FindControl<QLineEdit>("savePathEdit")->setText(QString::fromStdString(folder));
            wnd->FindControl<QLineEdit>("fileNameEdit")->setText(QString::fromStdString(name));
            auto* audio = wnd->FindControl<QComboBox>("audioCombo");
            // An empty name picks row 0, which the microphone test treats as no microphone; a name
            // not in the list gives findText's -1, which leaves the combo with no current item.
            const int row = microphone.empty() ? 0 : audio->findText(QString::fromStdString(microphone));
            audio->setCurrentIndex(row);
        });
    }

    // Clicks the centre of the named child of wnd, looked up on the UI thread.
    void ClickControl(CBaseWnd* wnd, const char* name) {
        ClickAt(OnUi([&] { return CentreOf(wnd->FindControl<QWidget>(name)); }));
    }

    // Reads the state on the UI thread so that the script thread can poll it.
    RecordState State() { return OnUi([&] { return window->recordState(); }); }

    // Polls until the main window reaches the given state, up to 10 s unless told otherwise.
    bool WaitState(RecordState state, int timeoutMs = 10000) {
        return Eventually([&] { return State() == state; }, timeoutMs);
    }

    // Script thread: starts the page's recording and stops it as soon as it runs.
    void StartAndStop(ScreenRecordController* page) {
        // No checks are made first, so the page must already be filled well enough for its start
        // checks to pass.
        ClickControl(page->window(), "startRecordBtn");
        ASSERT_TRUE(WaitState(kRecordRecording));
        // Stops through the broadcast message rather than a key, the tray or the bar.
        BroadcastCenter::instance().Send(StopRecord);
        ASSERT_TRUE(WaitState(kRecordIdle, 5000));
    }

    // The path of a recording listed in the record history, waiting for it.
    bool Listed(const std::string& path) {
        // Scans the whole history on each poll and matches the exact path string, so the caller
        // must build it from the same folder and name plus ".mp4"; gives up after 20 s.
        return WaitFor([&] {
            for (const RecordItem& item : DataStore::instance().recordHistory().items())
                if (item.FilePath == path) return true;
            return false;
        }, 20000);
    }

    // Destroyed at the end of each test; the scripts hold raw pointers to its pages only while it
    // lives.
    std::unique_ptr<CMainWnd> window;
};

}  // namespace

TEST_F(RecordFlow, WholeScreenWithSinePausedByF8ResumedThroughTheCountdownStoppedByF10) {
    // The test desktop's microphone that plays a sine, needed for the audio stream checked at the
    // end.
    const std::string microphone = SineMicrophone();
    ASSERT_FALSE(microphone.empty());
    const std::string folder = TestDir() + "/lessons";
    // Each message box shown during the test is recorded here; none is expected on this path.
    MessageRecorder messages;
    // Written by the script thread and read only after RunScript has returned.
    int64_t pausedMs = 0;
    RunScript([&] {
        ScreenRecordController* page = OpenScreenPage();
        ASSERT_NE(page, nullptr);
        FillPage(page, folder, "whole", microphone);
        ClickControl(page->window(), "startRecordBtn");
        ASSERT_TRUE(Eventually([&] { return OnUi([] { return VisibleWindow<CCountDownWnd>() != nullptr; }); }))
            << "the countdown shows";
        EXPECT_FALSE(OnUi([&] { return window->isVisible(); })) << "the main window hides";
        // The program holds F8 and F10 while recording, which is how the key presses below reach
        // it while the main window is hidden.
        EXPECT_TRUE(OnUi([&] { return window->keysGrabbed(); }));
        ASSERT_TRUE(WaitState(kRecordRecording)) << "after the countdown";
        // Three seconds recorded before the pause; the elapsed time read below must come out near
        // this.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        PressKey("F8");
        ASSERT_TRUE(WaitState(kRecordPaused, 3000));
        // Read while paused: with 3000 ms recorded it must lie within 700 ms of 3000, so the
        // countdown before the start is not counted.
        pausedMs = OnUi([&] { return window->ElapsedMs(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        PressKey("F8");
        // The resume passes through the counting-down state before recording again.
        ASSERT_TRUE(WaitState(kRecordCountingDown, 3000)) << "resumed through a countdown";
        // Six seconds leave room for the resume countdown.
        ASSERT_TRUE(WaitState(kRecordRecording, 6000));
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        // F10 stops outright from the recording state.
        PressKey("F10");
        ASSERT_TRUE(WaitState(kRecordIdle, 3000));
    });
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front().toStdString();
    // These checks run on the UI thread after the script, so they read the window directly.
    EXPECT_TRUE(window->isVisible()) << "back after the stop";
    EXPECT_FALSE(window->keysGrabbed()) << "the grab ends with the recording";
    EXPECT_NEAR(pausedMs, 3000, 700);

    const std::string path = folder + "/whole.mp4";
    ASSERT_TRUE(Listed(path));
    // 3 s before the pause and 2 s after the resume; the pause and the countdowns are not in it.
    EXPECT_NEAR(MediaSeconds(path), 5.0, 1.0);
    // Whole-screen mode records the full 1920x1080 test screen, the size the area test's centring
    // relies on.
    EXPECT_EQ(VideoSize(path), "1920x1080");
    EXPECT_TRUE(HasAudio(path));

    // The keys are the desktop's again: F8 now starts nothing.
    PressKey("F8");
    Pump(800);
    EXPECT_EQ(window->recordState(), kRecordIdle);
    // The countdown may already be gone, so a null pointer counts as not visible.
    EXPECT_EQ(window->countdown() ? window->countdown()->isVisible() : false, false);
}

TEST_F(RecordFlow, AreaChosenByHandlesRecordedPausedFromTheTrayStoppedFromTheBar) {
    const std::string folder = TestDir() + "/lessons";
    MessageRecorder messages;
    // Assumes a selection is showing; it is only called after the waits for one.
    auto area = [] { return OnUi([] { return VisibleWindow<CScreenSelectWnd>()->area(); }); };
    // The global centre of a named handle of the showing selection, used as the start and base of
    // a drag.
    auto handle = [](const char* name) {
        return OnUi([&] { return CentreOf(VisibleWindow<CScreenSelectWnd>()->FindControl<QWidget>(name)); });
    };
    RunScript([&] {
        ScreenRecordController* page = OpenScreenPage();
        ASSERT_NE(page, nullptr);
        FillPage(page, folder, "area", "");
        OnUi([&] {
            // These sizes set the area the selection opens with.
            page->window()->FindControl<QLineEdit>("widthEdit")->setText("300");
            page->window()->FindControl<QLineEdit>("heightEdit")->setText("200");
        });
        ClickControl(page->window(), "partScreenOption");
        ASSERT_TRUE(Eventually([] { return OnUi([] { return VisibleWindow<CScreenSelectWnd>() != nullptr; }); }));
        EXPECT_FALSE(OnUi([&] { return window->isVisible(); })) << "hidden while choosing";
        // Worked: on 1920x1080, left = (1920 - 300) / 2 = 810 and top = (1080 - 200) / 2 = 440,
        // giving right 1110 and bottom 640.
        EXPECT_EQ(area(), (SelectionRect{810, 440, 1110, 640})) << "centred, the size of the edits";

        // Dragging the left edge 250 right would put it at 1060, only 50 wide; it stops at 1110 -
        // 100 = 1010, a width of 100.
        DragFromTo(handle("wBtn"), handle("wBtn") + QPoint(250, 0));
        EXPECT_EQ(area(), (SelectionRect{1010, 440, 1110, 640})) << "the left edge stops 100 short";
        // Moving the 100-wide area 2000 right keeps its size and is stopped by the screen: right
        // 1920, so left 1820.
        DragFromTo(handle("allBtn0"), handle("allBtn0") + QPoint(2000, 0));
        EXPECT_EQ(area(), (SelectionRect{1820, 440, 1920, 640})) << "moved against the right edge";
        // The corner goes 201 left and 101 up: left 1820 - 201 = 1619, top 440 - 101 = 339, an
        // area 301 by 301.
        DragFromTo(handle("nwBtn"), handle("nwBtn") - QPoint(201, 101));
        EXPECT_EQ(area(), (SelectionRect{1619, 339, 1920, 640}));
        // The tip's width field follows the drag and shows the same 301.
        EXPECT_EQ(OnUi([] {
                      return ShownSelectionTip()->FindControl<QLineEdit>("wEdit")->text();
                  }), "301");
        ClickAt(OnUi([] { return CentreOf(ShownSelectionTip()->FindControl<QWidget>("okBtn")); }));
        ASSERT_TRUE(Eventually([] { return OnUi([] { return VisibleWindow<CScreenSelectWnd>() == nullptr; }); }));
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return page->window()->isVisible(); }); }));
        // After OK the page shows 302 for both width and height, one more than the 301 chosen, and
        // the finished video is 302x302.
        EXPECT_EQ(OnUi([&] { return page->window()->FindControl<QLineEdit>("widthEdit")->text(); }), "302");
        EXPECT_EQ(OnUi([&] { return page->window()->FindControl<QLineEdit>("heightEdit")->text(); }), "302");
        // The frame's corner sits 4 px left of and above the area's corner at 1619, 339.
        EXPECT_EQ(OnUi([&] { return window->areaFrame() ? window->areaFrame()->geometry() : QRect(); }),
                  QRect(1615, 335, 309, 309)) << "the frame lies just outside the area";

        ClickControl(page->window(), "startRecordBtn");
        ASSERT_TRUE(WaitState(kRecordRecording));
        // About 1.5 s of recording, the length expected of the file at the end.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        QPoint icon;
        ASSERT_TRUE(Eventually([&] { return TrayIconCenter(&icon); }));
        // A plain click on the tray icon while recording.
        ClickAt(icon);
        ASSERT_TRUE(WaitState(kRecordPaused, 3000)) << "a tray click pauses";
        CRecordControlWnd* bar = nullptr;
        // The control bar shows once paused; its pointer is kept for the checks and clicks below.
        ASSERT_TRUE(Eventually([&] { return (bar = OnUi([] { return VisibleWindow<CRecordControlWnd>(); })); }));
        EXPECT_TRUE(OnUi([&] { return bar->FindControl<QWidget>("resumeRecordBtn")->isVisible(); }));
        EXPECT_TRUE(OnUi([&] {
            // The time shows as paused with fewer than ten seconds, since only about 1.5 s were
            // recorded.
            return bar->FindControl<QLabel>("recordTimeLabel")->text().startsWith("已暂停　00:00:0");
        }));
        ClickControl(bar, "stopRecordBtn");
        ASSERT_TRUE(WaitState(kRecordIdle, 3000));
    });
    EXPECT_TRUE(messages.texts.empty());
    // Read on the UI thread after the script: both the area frame and the bar must be gone once
    // idle.
    EXPECT_EQ(window->areaFrame(), nullptr) << "the frame goes with the stop";
    EXPECT_EQ(window->controlBar(), nullptr);
    const std::string path = folder + "/area.mp4";
    ASSERT_TRUE(Listed(path));
    EXPECT_EQ(VideoSize(path), "302x302");
    EXPECT_NEAR(MediaSeconds(path), 1.5, 0.8);
}

TEST_F(RecordFlow, ChecksBeforeTheStartKeepThePageOpen) {
    const std::string folder = TestDir() + "/checks";
    // The fourth case expects the no-write-permission message for this folder, which holds only
    // the hundred files made below.
    std::filesystem::create_directories(folder + "/full");
    // Makes "taken" a name already in use in the folder.
    std::ofstream(folder + "/taken.mp4") << "x";
    // A hundred small files named qlct0 to qlct99 fill the "full" folder.
    for (int i = 0; i < 100; ++i) std::ofstream(folder + "/full/qlct" + std::to_string(i)) << "x";
    MessageRecorder messages;
    // Filled by the script as each case is tried, so its order is the order in which the messages
    // must come.
    std::vector<std::string> expected;
    RunScript([&] {
        ScreenRecordController* page = OpenScreenPage();
        ASSERT_NE(page, nullptr);
        CBaseWnd* wnd = page->window();
        struct Case {
            std::string folder, name, message;
        };
        // Cases in order: an existing file, a name with a forbidden character, an empty name and
        // the full folder; each must show its own message and leave the page open.
        const Case cases[] = {
            {folder, "taken", folder + "/taken.mp4已存在，请重新命名"},
            {folder, "a*b", "文件名不得包含下列字符：\n / : * ? \" < > |"},
            {folder, "", "文件名或保存位置不得为空"},
            {folder + "/full", "lesson", folder + "/full 没有写权限"},
        };
        for (const Case& c : cases) {
            FillPage(page, c.folder, c.name, "");
            ClickControl(wnd, "startRecordBtn");
            expected.push_back(c.message);
            // Waiting for the counts to match after each click means each case adds exactly one
            // message, so messages and expected line up by index at the end.
            ASSERT_TRUE(Eventually([&] { return OnUi([&] { return messages.texts.size(); }) == expected.size(); }));
        }

        // Cancelling the selection returns to the whole screen.
        ClickControl(wnd, "partScreenOption");
        // Opening the selection hides the page; the tip's buttons are waited for before the click.
        ASSERT_TRUE(Eventually([] { return OnUi([] { return ShownSelectionTip() != nullptr; }); }));
        ClickAt(OnUi([] { return CentreOf(ShownSelectionTip()->FindControl<QWidget>("cancelBtn")); }));
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return wnd->isVisible(); }); }));
        // Cancel puts the page back on the whole screen.
        EXPECT_TRUE(OnUi([&] { return wnd->FindControl<QAbstractButton>("fullScreenOption")->isChecked(); }));

        // An area typed too small after choosing one.
        ClickControl(wnd, "partScreenOption");
        ASSERT_TRUE(Eventually([] { return OnUi([] { return ShownSelectionTip() != nullptr; }); }));
        // OK takes the centred area the selection opens with, so part mode is on before the sizes
        // are typed.
        ClickAt(OnUi([] { return CentreOf(ShownSelectionTip()->FindControl<QWidget>("okBtn")); }));
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return wnd->isVisible(); }); }));
        FillPage(page, folder, "small", "");
        OnUi([&] {
            // A width of 99 is one below the 100 minimum; the height alone would pass.
            wnd->FindControl<QLineEdit>("widthEdit")->setText("99");
            wnd->FindControl<QLineEdit>("heightEdit")->setText("300");
        });
        ClickControl(wnd, "startRecordBtn");
        expected.push_back("自定义录制区域宽度需不小于100，高度不小于100");
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return messages.texts.size(); }) == expected.size(); }));
        EXPECT_TRUE(OnUi([&] { return wnd->isVisible(); })) << "the page stays open";
        ClickControl(wnd, "closeBtn");
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return !wnd->isVisible(); }); }));
    });
    // The count is checked first, so the loop below never indexes past the recorded messages.
    ASSERT_EQ(messages.texts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages.texts[i].toStdString(), expected[i]);
        // Each caption must be the main window's title given in SetUp.
        EXPECT_EQ(messages.captions[i], "Quillcast");
    }
    EXPECT_EQ(window->recordState(), kRecordIdle);
    EXPECT_EQ(window->areaFrame(), nullptr) << "closing the page with an area drops its frame";
}

// Under a window manager the numbers and buttons below the area stay above the full-screen
// selection (they are part of it); Esc cancels, Enter and a double click inside confirm.
TEST_F(RecordFlow, AreaIsConfirmedByEnterOrADoubleClickAndCancelledByEsc) {
    auto selection = [] { return OnUi([] { return VisibleWindow<CScreenSelectWnd>(); }); };
    // Each case names the action, does it on the showing selection and says whether part mode
    // should end up checked.
    const struct {
        const char* name;
        std::function<void(CScreenSelectWnd*)> act;
        bool accepted;
    } cases[] = {
        {"Esc", [](CScreenSelectWnd*) { PressKey("Escape"); }, false},
        {"Enter", [](CScreenSelectWnd*) { PressKey("Return"); }, true},
        {"double click",
         [](CScreenSelectWnd* wnd) {
             // A point 40 px below the move handle's centre, computed on the UI thread and clicked
             // through xdotool.
             const QPoint inside = OnUi([&] { return CentreOf(wnd->FindControl<QWidget>("allBtn0")) + QPoint(0, 40); });
             // Two clicks of button 1 with 80 ms between them, sent to the X server directly.
             RunShell("xdotool mousemove " + std::to_string(inside.x()) + " " + std::to_string(inside.y()) +
                      " click --repeat 2 --delay 80 1");
         },
         true},
    };
    RunScript([&] {
        ScreenRecordController* page = OpenScreenPage();
        ASSERT_NE(page, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Going to the whole screen first makes the click on part mode a change in every
            // round, whatever the case before left checked.
            ClickControl(page->window(), "fullScreenOption");
            ClickControl(page->window(), "partScreenOption");
            ASSERT_TRUE(Eventually([&] { return selection() != nullptr; }));
            CScreenSelectWnd* wnd = selection();
            // The tip is visible but not a window of its own, so it stays over the full-screen
            // selection.
            EXPECT_TRUE(OnUi([&] { return wnd->tip() && wnd->tip()->isVisible() && !wnd->tip()->isWindow(); }));
            // Gives the selection 300 ms on the screen before the key or the clicks.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            c.act(wnd);
            ASSERT_TRUE(Eventually([&] { return selection() == nullptr; }));
            ASSERT_TRUE(Eventually([&] { return OnUi([&] { return page->window()->isVisible(); }); }));
            EXPECT_EQ(OnUi([&] { return page->window()->FindControl<QAbstractButton>("partScreenOption")->isChecked(); }),
                      c.accepted);
            // Only an accepted area leaves a frame around it on the screen.
            EXPECT_EQ(OnUi([&] { return window->areaFrame() != nullptr; }), c.accepted);
        }
        ClickControl(page->window(), "closeBtn");
    });
}

// The next lesson records the same area: the page opens on the last recording's area mode and
// area, and choosing again starts from it; an area that no longer fits the screen is dropped.
TEST_F(RecordFlow, TheAreaAndItsModeAreRememberedForTheNextRecording) {
    const std::string folder = TestDir() + "/same-area";
    auto selection = [] { return OnUi([] { return VisibleWindow<CScreenSelectWnd>(); }); };
    auto checked = [](ScreenRecordController* page, const char* name) {
        return OnUi([&] { return page->window()->FindControl<QAbstractButton>(name)->isChecked(); });
    };
    // Holds the first area, to be compared with the reopened page and with the next selection.
    std::optional<AreaRect> recorded;
    RunScript([&] {
        ScreenRecordController* page = OpenScreenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(checked(page, "fullScreenOption")) << "a first start records the whole screen";
        FillPage(page, folder, "first", "");
        OnUi([&] {
            page->window()->FindControl<QLineEdit>("widthEdit")->setText("400");
            page->window()->FindControl<QLineEdit>("heightEdit")->setText("300");
        });
        ClickControl(page->window(), "partScreenOption");
        ASSERT_TRUE(Eventually([&] { return selection() != nullptr; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Enter accepts the 400 by 300 area the selection opens with.
        PressKey("Return");
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return page->window()->isVisible(); }); }));
        recorded = OnUi([&] { return page->area(); });
        ASSERT_TRUE(recorded.has_value());
        // The next opening of the page is expected to offer the area of this recording.
        ASSERT_NO_FATAL_FAILURE(StartAndStop(page));

        // A second page, which must open in part mode on the same area.
        page = OpenScreenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(checked(page, "partScreenOption"));
        const std::optional<AreaRect> again = OnUi([&] { return page->area(); });
        ASSERT_TRUE(again.has_value());
        // Compared field by field through std::tie.
        EXPECT_EQ(std::tie(again->left, again->top, again->width, again->height),
                  std::tie(recorded->left, recorded->top, recorded->width, recorded->height));
        EXPECT_EQ(OnUi([&] { return page->window()->FindControl<QLineEdit>("widthEdit")->text(); }),
                  QString::number(recorded->width));
        EXPECT_TRUE(OnUi([&] { return window->areaFrame() != nullptr; })) << "the area shows on the screen";

        ClickControl(page->window(), "fullScreenOption");
        ClickControl(page->window(), "partScreenOption");
        ASSERT_TRUE(Eventually([&] { return selection() != nullptr; }));
        CScreenSelectWnd* chooser = selection();
        // The selection is left, top, right, bottom while the stored area is left, top, width,
        // height, so right and bottom are sums here.
        EXPECT_EQ(OnUi([&] { return chooser->area(); }),
                  (SelectionRect{recorded->left, recorded->top, recorded->left + recorded->width,
                                 recorded->top + recorded->height}))
            << "choosing again starts from the last area";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PressKey("Escape");
        ASSERT_TRUE(Eventually([&] { return selection() == nullptr; }));
        ClickControl(page->window(), "closeBtn");

        // An x of 5000 lies past the 1920-wide screen, so the stored area no longer fits.
        OnUi([] { DataStore::instance().paramSetting().RecordAreaX = 5000; });
        page = OpenScreenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(checked(page, "fullScreenOption")) << "an area off the screen is not offered";
        EXPECT_FALSE(OnUi([&] { return page->area().has_value(); }));
        ClickControl(page->window(), "closeBtn");
    });
}

// From the tray while the window is hidden: the window back, or straight to the screen page.
TEST_F(RecordFlow, TrayMenuShowsTheWindowOrOpensTheScreenPage) {
    // Opens the tray menu from its icon, checks its three items in order and clicks the one whose
    // object name matches.
    auto chooseFromTray = [&](const char* name) {
        QPoint icon;
        ASSERT_TRUE(Eventually([&] { return TrayIconCenter(&icon); }));
        ClickAt(icon, 3);
        MenuWnd* menu = nullptr;
        ASSERT_TRUE(Eventually([&] {
            // Non-null only while the tray menu exists and is visible.
            return (menu = OnUi([&] { return window->trayMenu() && window->trayMenu()->isVisible() ? window->trayMenu() : nullptr; }));
        }));
        EXPECT_EQ(OnUi([&] { return menu->VisibleItems(); }), QStringList({"show", "screen", "exit"}));
        // The action's geometry is mapped to global coordinates; an empty point comes back when no
        // action has the name.
        const QPoint item = OnUi([&] {
            for (QAction* action : menu->actions())
                if (action->objectName() == name) return menu->mapToGlobal(menu->actionGeometry(action).center());
            return QPoint();
        });
        ClickAt(item);
    };
    RunScript([&] {
        // Hides the main window on the UI thread so the tray is the only way back.
        OnUi([&] { window->ShowWindow(false); });
        chooseFromTray("show");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return window->isVisible(); }); }));

        OnUi([&] { window->ShowWindow(false); });
        chooseFromTray("screen");
        CScreenRecordWnd* page = nullptr;
        ASSERT_TRUE(Eventually([&] { return (page = OnUi([] { return VisibleWindow<CScreenRecordWnd>(); })); }));
        // Opening the screen page from the tray also brings the main window back.
        EXPECT_TRUE(OnUi([&] { return window->isVisible(); }));
        ClickAt(OnUi([&] { return CentreOf(page->FindControl<QWidget>("closeBtn")); }));
        EXPECT_TRUE(Eventually([] { return OnUi([] { return VisibleWindow<CScreenRecordWnd>() == nullptr; }); }));
    });
}

// A first lesson is not silent: the page opens on the system's default microphone; the one
// a recording starts with is the next page's and the settings page's default.
TEST_F(RecordFlow, TheDefaultMicrophoneIsPreselectedAndTheLastOneRemembered) {
    const std::string folder = TestDir() + "/remembered";
    auto microphone = [](ScreenRecordController* page) {
        return OnUi([&] { return page->window()->FindControl<QComboBox>("audioCombo")->currentText().toStdString(); });
    };
    RunScript([&] {
        ScreenRecordController* page = OpenScreenPage();
        ASSERT_NE(page, nullptr);
        // With nothing remembered, the page starts on the desktop's default source, which is the
        // sine microphone.
        EXPECT_EQ(microphone(page), SineMicrophone()) << "the test desktop's default source";
        FillPage(page, folder, "none", "");  // the first row: no microphone
        ASSERT_NO_FATAL_FAILURE(StartAndStop(page));

        page = OpenScreenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(microphone(page), "不使用麦克风") << "the choice of the last recording";
        ClickControl(page->window(), "closeBtn");
    });
    // The choice is also kept in the settings, read here after the script.
    EXPECT_EQ(DataStore::instance().paramSetting().DefaultAudioDevice, "不使用麦克风");
}

// The box that adds the computer's sound: shown where the sound output can be recorded (the
// test desktop's speakers have a monitor), kept in the settings when clicked, checked again
// when the page opens next.
TEST_F(RecordFlow, SystemSoundBoxIsShownAndKeptInTheSettings) {
    // The settings file's path, to be read back from disk at the end.
    const std::string settings = DataStore::instance().paramSetting().filePath();
    RunScript([&] {
        // The first round expects the box unchecked and clicks it; the second reopens the page and
        // expects it checked.
        for (bool expectChecked : {false, true}) {
            ScreenRecordController* page = OpenScreenPage();
            ASSERT_NE(page, nullptr);
            CBaseWnd* wnd = page->window();
            auto* box = OnUi([&] { return wnd->FindControl<QAbstractButton>("systemSoundCheck"); });
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(OnUi([&] { return box->isVisible(); }));
            EXPECT_EQ(OnUi([&] { return box->isChecked(); }), expectChecked);
            if (!expectChecked) {
                // On its square: the box's row is wider than its text.
                ClickAt(OnUi([&] { return box->mapToGlobal(QPoint(8, box->height() / 2)); }));
                ASSERT_TRUE(Eventually([&] { return OnUi([&] { return box->isChecked(); }); }));
            }
            ClickControl(wnd, "closeBtn");
            ASSERT_TRUE(Eventually([&] { return OnUi([&] { return !wnd->isVisible(); }); }));
        }
    });
    // A fresh ParamSetting read from the file, so the value must have reached the disk, not only
    // the object in memory.
    EXPECT_TRUE(ParamSetting(settings).RecordSystemSound);
}

namespace {

// A sound server with a microphone and no speakers, which the program talks to while this
// lives: a desktop whose sound output cannot be recorded.
class SpeakerlessSoundServer {
public:
    // The socket lives inside the test folder, and server_ is its address in the form PULSE_SERVER
    // takes.
    SpeakerlessSoundServer() : dir_(TestDir() + "/speakerless"), server_("unix:" + dir_ + "/native") {
        std::filesystem::create_directories(dir_);
        // The config loads a native-protocol socket with anonymous access and one sine source
        // named lonely; no sink is loaded.
        std::ofstream(dir_ + "/server.pa")
            << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << dir_ << "/native\n"
            << "load-module module-sine-source source_name=lonely frequency=440\n";
        // Off the session bus, where the desktop's own sound server holds the name.
        RunShell("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent PULSE_RUNTIME_PATH='" + dir_ +
                 "' pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no"
                 " --system=false -F '" + dir_ + "/server.pa' >'" + dir_ + "/log' 2>&1 & echo $! >'" +
                 dir_ + "/pid'");
        // Up to 10 s for pactl to reach the new server; started_ keeps the result, which the test
        // asserts.
        started_ = WaitFor(
            [&] { return RunShell("PULSE_SERVER='" + server_ + "' pactl info >/dev/null 2>&1") == 0; }, 10000);
        // The earlier value is kept so the destructor can put it back.
        if (const char* previous = getenv("PULSE_SERVER")) previous_ = previous;
        // From here the program and pactl talk to this server for as long as the object lives.
        setenv("PULSE_SERVER", server_.c_str(), 1);
    }
    ~SpeakerlessSoundServer() {
        setenv("PULSE_SERVER", previous_.c_str(), 1);
        // Stops the background server by the pid written when it started.
        RunShell("kill $(cat '" + dir_ + "/pid')");
    }
    bool started() const { return started_; }

private:
    std::string dir_;
    std::string server_;
    std::string previous_;
    bool started_ = false;
};

}  // namespace

TEST_F(RecordFlow, SystemSoundBoxIsHiddenWhereTheSpeakersCannotBeRecorded) {
    SpeakerlessSoundServer server;
    // On failure the server's log is printed with the assertion.
    ASSERT_TRUE(server.started()) << CaptureShell("cat " + TestDir() + "/speakerless/log");
    // The setting is on, so a shown box would be checked; the page must hide it anyway.
    DataStore::instance().paramSetting().RecordSystemSound = true;
    RunScript([&] {
        ScreenRecordController* page = OpenScreenPage();
        ASSERT_NE(page, nullptr);
        CBaseWnd* wnd = page->window();
        EXPECT_FALSE(OnUi([&] { return wnd->FindControl<QAbstractButton>("systemSoundCheck")->isVisible(); }));
        // Only the system-sound box goes; the microphone list still has entries.
        EXPECT_GT(OnUi([&] { return wnd->FindControl<QComboBox>("audioCombo")->count(); }), 0)
            << "the microphone is still listed";
        ClickControl(wnd, "closeBtn");
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return !wnd->isVisible(); }); }));
    });
}
