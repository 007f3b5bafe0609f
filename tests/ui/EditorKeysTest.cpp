// The editor as a teacher uses it, in the test desktop with real keys, clicks and wheel
// turns (xdotool) from a script thread: the keys on the whole window, zoom to fit and the
// ruler, ripple delete, scrubbing, adding a clip at the play head, live logo changes and a
// microphone test opened over the editor.
#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <set>
#include <thread>

#include "editor/AudioOutput.h"
#include "store/CaptionSetting.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "store/ResourceLibrary.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/RecordDriver.h"
#include "tests/ui/UiTestApp.h"
#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/CMediaEditorWnd.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/editor/CaptionResourceController.h"
#include "ui/editor/EditorKeys.h"
#include "ui/editor/LibraryPaneController.h"
#include "ui/editor/MediaEditorController.h"
#include "ui/record/CTestMicWnd.h"
#include "ui/record/TestMicrophone.h"

namespace {

// Builds a project of the given number of lanes, named clip0, clip1 and so on, each holding one
// fragment that covers the whole clip: lane time 0, file time 0, length durationMs. With lanes = 8
// the wheel test gets more rows than the timeline shows, so its vertical scroll bar has a range.
EditInfo OneClip(const std::string& path, int durationMs, int lanes = 1) {
    EditInfo info;
    for (int i = 0; i < lanes; ++i) {
        info.Lanes.push_back(std::make_unique<MediaLane>("clip" + std::to_string(i), 1, 1));
        // Lanes are only appended in this loop, so index i is the lane pushed just above.
        info.Lanes[i]->insertFragment(*EditFragment::makeFragment(VideoInfo{path, 1, 1, durationMs, 0}, 0, 0, durationMs));
    }
    return info;
}

// Checks the key table alone, with no display: each row is a key, its modifiers and the expected
// action. The last three rows show that a bound key with other modifiers maps to kNoAction. For
// example, plain Z is not undo, Ctrl+S is not split and Ctrl+Space does not play.
TEST(EditorKeys, KeyPressesMapToActions) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        EditorKeys::Action action;
    } cases[] = {
        {Qt::Key_Space, Qt::NoModifier, EditorKeys::kPlayPause},
        {Qt::Key_Left, Qt::NoModifier, EditorKeys::kPreviousPicture},
        {Qt::Key_Right, Qt::NoModifier, EditorKeys::kNextPicture},
        {Qt::Key_Left, Qt::ShiftModifier, EditorKeys::kBackSecond},
        {Qt::Key_Right, Qt::ShiftModifier, EditorKeys::kForwardSecond},
        {Qt::Key_Home, Qt::NoModifier, EditorKeys::kToStart},
        {Qt::Key_End, Qt::NoModifier, EditorKeys::kToEnd},
        {Qt::Key_Delete, Qt::NoModifier, EditorKeys::kDelete},
        {Qt::Key_Delete, Qt::ShiftModifier, EditorKeys::kRippleDelete},
        {Qt::Key_Z, Qt::ControlModifier, EditorKeys::kUndo},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, EditorKeys::kRedo},
        {Qt::Key_Y, Qt::ControlModifier, EditorKeys::kRedo},
        {Qt::Key_S, Qt::NoModifier, EditorKeys::kSplit},
        {Qt::Key_B, Qt::ControlModifier, EditorKeys::kSplit},
        {Qt::Key_Equal, Qt::ControlModifier, EditorKeys::kZoomIn},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, EditorKeys::kZoomIn},
        {Qt::Key_Minus, Qt::ControlModifier, EditorKeys::kZoomOut},
        {Qt::Key_0, Qt::ControlModifier, EditorKeys::kZoomFit},
        {Qt::Key_Z, Qt::NoModifier, EditorKeys::kNoAction},
        {Qt::Key_S, Qt::ControlModifier, EditorKeys::kNoAction},
        {Qt::Key_Space, Qt::ControlModifier, EditorKeys::kNoAction},
    };
    // The message prints the key code and the modifier flags, so a failing row can be found in the
    // table.
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(EditorKeys::ActionFor(event), c.action) << c.key << " " << c.mods;
    }
}

// SetUp skips the test without a display, then chooses SDL's software renderer before the
// application and editor start. TearDown closes any editor a failed assertion left open and pumps
// so the close runs before the variable is removed. The next test therefore starts with no editor.
struct EditorDesktopTest : ::testing::Test {
    void SetUp() override {
        QC_REQUIRE_DISPLAY();
        // Mesa's software OpenGL crashed on its own threads when these tests opened one editor
        // after another; SDL's own software renderer draws the same pictures.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        DisplayApp();
    }
    void TearDown() override {
        if (CMediaEditorWnd* open = CMediaEditorWnd::Current()) open->Close(0);
        Pump(100);
        unsetenv("SDL_RENDER_DRIVER");
    }
    // Registers the project in the edit history and opens the editor on it. The fixed 1400x900
    // size keeps the timeline pixel positions used by the scripts alike from run to run. Returns
    // null, with a failure already recorded, if no editor opened.
    CMediaEditorWnd* Open(const EditInfo& info) {
        project = DataStore::instance().editHistory().New(info);
        CMediaEditorWnd* window = OpenMediaEditor(project);
        EXPECT_NE(window, nullptr);
        if (window) {
            window->resize(1400, 900);
            // The result is not checked here; a preview that never shows makes the later steps
            // fail instead.
            WaitFor([&] { return window->editor()->player()->isVisible(); });
            Pump(400);  // laid out, the first still frame shown
        }
        return window;
    }
    // Runs the script on its own thread while this one runs the event loop.
    void RunScript(const std::function<void()>& script) { RunScriptBesideLoop(script, 120000); }
    // The edit history item the current editor was opened on; set by Open.
    EditItem* project = nullptr;
};

// Script thread helpers.
std::string WindowId(CMediaEditorWnd* window) {
    // The script thread reads winId through OnUi on the UI thread and prints it as a plain number
    // for xdotool.
    return std::to_string(OnUi([&] { return static_cast<unsigned long long>(window->winId()); }));
}
void Keys(CMediaEditorWnd* window, const std::string& keys) {
    // windowfocus --sync waits until the editor holds the focus before typing, so the keys reach
    // it. The 60 ms between keys gives the UI time to handle each one. keys is a space-separated
    // list of xdotool key names.
    RunShell("xdotool windowfocus --sync " + WindowId(window) + " key --delay 60 " + keys);
}
int CursorOf(CMediaEditorWnd* window) { return OnUi([&] { return window->editor()->timeline()->cursor(); }); }
// Fragment count of one lane, read on the UI thread; lane 0 by default.
size_t FragmentsOf(CMediaEditorWnd* window, int lane = 0) {
    return OnUi([&] { return window->editor()->project().Info.Lanes[lane]->Fragments.size(); });
}
// Where a time of a lane row is on the screen.
QPoint ScreenPointOf(CMediaEditorWnd* window, int timeMs, int lane) {
    // toPx minus the horizontal scroll offset gives the viewport x. The y skips the ruler and the
    // rows above, then goes 20 px into the row. For lane 1 that is kRulerHeight + kLaneHeight +
    // 20.
    return OnUi([&] {
        CMediaEditControlUI* timeline = window->editor()->timeline();
        const int x = static_cast<int>(timeline->toPx(timeMs)) - timeline->horizontalScrollBar()->value();
        return timeline->viewport()->mapToGlobal(
            QPoint(x, CMediaEditControlUI::kRulerHeight + lane * CMediaEditControlUI::kLaneHeight + 20));
    });
}
// Saves a picture of the whole screen for a person to look at; no check reads it, and its errors
// are discarded.
void Shot(const std::string& name) { RunShell("import -window root /tmp/shots/" + name + ".png 2>/dev/null"); }

TEST_F(EditorDesktopTest, KeysWorkOnTheWholeWindowButNotInTextFields) {
    // A 10 s clip in one lane: a 10000 ms project starting with one fragment.
    const std::string clip = MakeFlashBeepClip("keys.mp4", 10);
    CMediaEditorWnd* window = Open(OneClip(clip, 10000));
    ASSERT_NE(window, nullptr);
    MediaEditorController* editor = window->editor();
    auto* play = window->FindControl<QAbstractButton>("playBtn");
    auto* pause = window->FindControl<QAbstractButton>("pauseBtn");
    // Each listed button must have a parenthesis in its tooltip, where its key is named.
    for (const char* name : {"playBtn", "pauseBtn", "revokeBtn", "recoverBtn", "deleteFragmentBtn", "rippleDeleteBtn",
                             "dpartitioningBtn", "zoomInBtn", "zoomOutBtn", "zoomFitBtn", "backBtn", "forwardBtn"}) {
        const QString tip = window->FindControl<QWidget>(name)->toolTip();
        EXPECT_TRUE(tip.contains('(')) << name << " names its key: " << tip.toStdString();
    }
    // A click selects the fragment under it; one that is already selected (an undo brings the
    // selection back) is left as it is.
    auto SelectFragmentAt = [&](int64_t ms) {
        // Up to three clicks, because a click can land before the timeline takes it. The loop
        // stops as soon as something is selected, so a selection brought back by an undo is not
        // clicked again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (OnUi([&] { return editor->timeline()->selected() != nullptr; })) return;
            ClickAt(ScreenPointOf(window, ms, 0));
            Eventually([&] { return OnUi([&] { return editor->timeline()->selected() != nullptr; }); }, 1000);
        }
        EXPECT_TRUE(OnUi([&] { return editor->timeline()->selected() != nullptr; }));
    };
    RunScript([&] {
        Keys(window, "End");
        // The message prints the cursor actually reached.
        EXPECT_TRUE(Eventually([&] { return CursorOf(window) == 10000; })) << CursorOf(window);
        Keys(window, "Home");
        EXPECT_TRUE(Eventually([&] { return CursorOf(window) == 0; }));
        Keys(window, "Right");
        // At 25 pictures a second, Right moves one picture, 40 ms.
        EXPECT_TRUE(Eventually([&] { return CursorOf(window) == 40; })) << "one picture at 25 a second";
        Keys(window, "shift+Right");
        // shift+Right adds one second: 40 + 1000 = 1040.
        EXPECT_TRUE(Eventually([&] { return CursorOf(window) == 1040; }));
        Keys(window, "Left shift+Left");
        // Left goes back 40 ms to 1000, then shift+Left goes back 1000 ms to 0.
        EXPECT_TRUE(Eventually([&] { return CursorOf(window) == 0; }));

        // Split, undo, redo.
        Keys(window, "shift+Right shift+Right shift+Right shift+Right shift+Right s");
        // Five shift+Right from 0 put the play head at 5000, and s splits the single fragment
        // there into two of 5 s each.
        EXPECT_TRUE(Eventually([&] { return FragmentsOf(window) == 2; }));
        for (const char* key : {"ctrl+z", "ctrl+shift+z", "ctrl+z", "ctrl+y", "ctrl+z", "ctrl+b"}) {
            // Each ctrl+z undoes the split back to one fragment. ctrl+shift+z and ctrl+y redo it.
            // The final ctrl+b splits again at the unchanged 5000 play head, so the count
            // alternates 1, 2, 1, 2, 1, 2.
            const size_t expected = std::string(key) == "ctrl+z" ? 1 : 2;
            Keys(window, key);
            EXPECT_TRUE(Eventually([&] { return FragmentsOf(window) == expected; })) << key;
        }
        // Delete leaves a gap; undo brings the fragment back.
        SelectFragmentAt(2500);
        Keys(window, "Delete");
        EXPECT_TRUE(Eventually([&] { return FragmentsOf(window) == 1; }));
        // The fragment left is the second half. It keeps lane time 5000, so the first 5 s stay
        // empty.
        EXPECT_EQ(OnUi([&] { return editor->project().Info.Lanes[0]->Fragments[0]->LaneTime; }), 5000);
        Keys(window, "ctrl+z");
        EXPECT_TRUE(Eventually([&] { return FragmentsOf(window) == 2; }));

        // Ripple delete of the first 5 s: no gap, and one undo step.
        SelectFragmentAt(2500);
        Keys(window, "shift+Delete");
        // The click at 2500 selected the first half, 0 to 5000, again before shift+Delete.
        EXPECT_TRUE(Eventually([&] { return FragmentsOf(window) == 1; }));
        // The remaining half slides to lane time 0 but still reads the clip from file time 5000,
        // so the project shrinks from 10000 to 5000 ms.
        OnUi([&] {
            const EditFragment& left = *editor->project().Info.Lanes[0]->Fragments[0];
            EXPECT_EQ(left.LaneTime, 0);
            EXPECT_EQ(left.FileTime, 5000);
            EXPECT_EQ(editor->project().Info.duration(), 5000);
            EXPECT_EQ(window->FindControl<QLabel>("timeLabel")->text(), "0:00:00.000 / 0:00:05.000")
                << "the clock follows the edit";
        });
        Shot("ripple");
        Keys(window, "ctrl+z");
        EXPECT_TRUE(Eventually([&] { return FragmentsOf(window) == 2; }));
        // A single undo brings back both the fragment and the 10 s length.
        EXPECT_EQ(OnUi([&] { return editor->project().Info.duration(); }), 10000);

        // Space plays and pauses, also with a button holding the focus.
        OnUi([&] { window->FindControl<QWidget>("zoomInBtn")->setFocus(); });
        Keys(window, "space");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return pause->isVisible(); }); }));
        // More than 300 ms past the start shows that time really advances.
        EXPECT_TRUE(Eventually([&] { return CursorOf(window) > 300; })) << "it plays";
        Keys(window, "space");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return play->isVisible(); }); }));

        // Zoom keys.
        const double fitted = OnUi([&] { return editor->timeline()->msPerPx(); });
        Keys(window, "ctrl+equal");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return editor->timeline()->msPerPx(); }) < fitted * 0.9; }));
        Keys(window, "ctrl+minus ctrl+minus");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return editor->timeline()->msPerPx(); }) > fitted * 1.1; }));
        Keys(window, "ctrl+0");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return editor->timeline()->isFitted(); }); }));

        // Typing a lane's name: the keys are text.
        auto* name = OnUi([&] { return editor->laneList().row(0)->findChild<QLineEdit*>("laneNameEdit"); });
        ClickAt(OnUi([&] { return CentreOf(name); }));
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return name->hasFocus(); }); }));
        // In the text field, End moves the text cursor to the end, s and space are typed and
        // Delete removes nothing at the end. So "clip0" becomes "clip0s ", while the timeline
        // neither splits nor deletes nor plays.
        Keys(window, "End s space Delete");
        // A fixed wait, since the check is that nothing happens.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(FragmentsOf(window), 2u) << "no split, no delete while typing";
        EXPECT_EQ(OnUi([&] { return name->text(); }), "clip0s ");
        EXPECT_TRUE(OnUi([&] { return play->isVisible(); })) << "no playback while typing";
    });
}

TEST_F(EditorDesktopTest, TheWheelScrollsLanesAndTimeAndZoomsAroundThePointer) {
    const std::string clip = MakeFlashBeepClip("wheel.mp4", 10);
    // Eight lanes, so the lane rows can scroll vertically.
    CMediaEditorWnd* window = Open(OneClip(clip, 10000, 8));
    ASSERT_NE(window, nullptr);
    CMediaEditControlUI* timeline = window->editor()->timeline();
    RunScript([&] {
        // Takes the screen point over 3000 ms in lane 0, and reads the time under it from the
        // scroll offset plus the point's viewport x.
        const QPoint over = ScreenPointOf(window, 3000, 0);
        const int64_t timeUnder = OnUi([&] {
            return timeline->toMs(timeline->horizontalScrollBar()->value() + timeline->viewport()->mapFromGlobal(over).x());
        });
        // In X, button 4 is the wheel turned up; with ctrl held, three turns zoom in around the
        // pointer.
        RunShell("xdotool mousemove " + std::to_string(over.x()) + " " + std::to_string(over.y()) +
                 " sleep 0.1 keydown ctrl click 4 click 4 click 4 keyup ctrl");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return !timeline->isFitted(); }); }));
        const int64_t after = OnUi([&] {
            return timeline->toMs(timeline->horizontalScrollBar()->value() + timeline->viewport()->mapFromGlobal(over).x());
        });
        // Within 30 ms, the time under the pointer is the same before and after the zoom.
        EXPECT_NEAR(after, timeUnder, 30) << "the time under the pointer stays put";
        // Zoomed in, the project is wider than the view, so the horizontal bar has a range to
        // scroll.
        EXPECT_GT(OnUi([&] { return timeline->horizontalScrollBar()->maximum(); }), 0);

        const int h = OnUi([&] { return timeline->horizontalScrollBar()->value(); });
        // Button 5 is the wheel turned down; with shift held it scrolls time to the right.
        RunShell("xdotool keydown shift click 5 click 5 keyup shift");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return timeline->horizontalScrollBar()->value(); }) > h; }));

        // The vertical bar starts at the top, so any scroll shows as a value above 0.
        EXPECT_EQ(OnUi([&] { return timeline->verticalScrollBar()->value(); }), 0);
        // The wheel with no modifier scrolls the lanes.
        RunShell("xdotool click 5 click 5");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return timeline->verticalScrollBar()->value(); }) > 0; }));
    });
}

TEST_F(EditorDesktopTest, OpensFittedWithRoundRulerStepsAndStopsAtTheEnd) {
    const std::string clip = MakeFlashBeepClip("minute.mp4", 60);
    CMediaEditorWnd* window = Open(OneClip(clip, 60000));
    ASSERT_NE(window, nullptr);
    CMediaEditControlUI* timeline = window->editor()->timeline();
    const int width = timeline->viewport()->width();
    // The project's end must lie at most 10 px before the right margin and at most 1 px past it.
    // The scroll bar maximum of 0 confirms the project fits in the view.
    const int64_t endPx = timeline->toPx(60000);
    EXPECT_GE(endPx, width - CMediaEditControlUI::kEndMarginPx - 10) << "the project fills the width";
    EXPECT_LE(endPx, width - CMediaEditControlUI::kEndMarginPx + 1);
    EXPECT_EQ(timeline->horizontalScrollBar()->maximum(), 0);

    // Steps at round values, labels far enough apart, none under the play head's time.
    struct Case {
        double msPerPx;
        int64_t step;
    } cases[] = {{3.3, 200}, {7, 500}, {40, 5000}, {80, 5000}, {200, 15000}, {1000, 60000}};
    // Each row gives a scale and the major ruler step it must produce. For example, 3.3 ms per
    // pixel gives 200 ms steps, and both 40 and 80 give 5000 ms.
    for (const Case& c : cases) EXPECT_EQ(CMediaEditControlUI::RulerStepFor(c.msPerPx, 60).majorMs, c.step) << c.msPerPx;
    // For each play head time, a synchronous repaint refreshes the label rectangles. They must not
    // overlap the play head's time label, and they must run left to right without touching.
    for (int cursor : {0, 7000, 29990, 60000}) {
        timeline->setCursor(cursor);
        timeline->viewport()->repaint();
        const auto& labels = timeline->rulerLabelRects();
        ASSERT_GE(labels.size(), 3u);
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_FALSE(labels[i].intersects(timeline->playLabelRect())) << cursor;
            if (i > 0) EXPECT_LT(labels[i - 1].right(), labels[i].left());
        }
    }
    // Back to 0 and pumped so the screenshot shows the opening state.
    timeline->setCursor(0);
    Pump(200);
    RunScript([] { Shot("fitted"); });

    // Played from near the end, the play head stops on it.
    RunScript([&] {
        // End then thirteen Left put the play head 13 pictures (520 ms) before 60000. space plays
        // from there, and the play button must return within 15 s.
        Keys(window, "End Left Left Left Left Left Left Left Left Left Left Left Left Left space");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return window->FindControl<QWidget>("playBtn")->isVisible(); }); },
                               15000));
        // A 300 ms wait after the button returns checks that the head rests exactly on the end and
        // does not run past it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(CursorOf(window), 60000);
        EXPECT_EQ(OnUi([&] { return window->FindControl<QLabel>("timeLabel")->text(); }), "0:01:00.000 / 0:01:00.000");
    });
}

TEST_F(EditorDesktopTest, DraggingThePlayHeadShowsPicturesOnTheWay) {
    // 640x360 pictures; the drag lasts about 1.8 s, so several pictures can be decoded on the way.
    const std::string clip = MakeFlashBeepClip("scrub.mp4", 20, "640x360");
    CMediaEditorWnd* window = Open(OneClip(clip, 20000));
    ASSERT_NE(window, nullptr);
    CSDLPlayerViewUI* view = window->editor()->player();
    DrawnPictures pictures(view);
    std::vector<int64_t>& drawn = pictures.pts();
    std::vector<int64_t> beforeRelease;
    RunScript([&] {
        // The drag starts on the play head's handle, found on the UI thread.
        const QPoint from = OnUi([&] {
            CMediaEditControlUI* timeline = window->editor()->timeline();
            return timeline->viewport()->mapToGlobal(timeline->playRect().center());
        });
        const QPoint to = ScreenPointOf(window, 15000, 0);
        // Presses the handle, then makes twelve horizontal moves 150 ms apart toward 15000 ms,
        // keeping the start's y. It holds 0.3 s before the release.
        std::string command = "xdotool mousemove " + std::to_string(from.x()) + " " + std::to_string(from.y()) +
                              " sleep 0.2 mousedown 1";
        for (int step = 1; step <= 12; ++step)
            command += " sleep 0.15 mousemove " + std::to_string(from.x() + (to.x() - from.x()) * step / 12) + " " +
                       std::to_string(from.y());
        RunShell(command + " sleep 0.3");
        // The pictures drawn so far are copied on the UI thread before the button is let go. Only
        // pictures shown during the drag count.
        beforeRelease = OnUi([&] { return drawn; });
        RunShell("xdotool mouseup 1");
    });
    std::set<int64_t> distinct(beforeRelease.begin(), beforeRelease.end());
    // At least four distinct pictures show that the preview follows the drag. The play head must
    // end within 200 ms of 15000.
    EXPECT_GE(distinct.size(), 4u) << "pictures follow the drag before the release";
    EXPECT_NEAR(window->editor()->timeline()->cursor(), 15000, 200);
}

TEST_F(EditorDesktopTest, AddToTimelinePutsTheClipAtThePlayHead) {
    const std::string clip = MakeFlashBeepClip("base.mp4", 10);
    const std::string extra = MakeFlashBeepClip("extra.mp4", 2);
    // Empties the media library, so the 2 s clip added next is its only entry and its tile can be
    // found.
    ResourceLibrary& library = DataStore::instance().mediaResource();
    while (!library.Entries.empty()) library.Remove(library.Entries.front()->Id);
    library.Add(VideoInfo{extra, 1, 1, 2000, 0});
    CMediaEditorWnd* window = Open(OneClip(clip, 10000));
    ASSERT_NE(window, nullptr);
    MediaEditorController* editor = window->editor();
    auto* tile = editor->mediaPane()->tileOf(library.Entries.front()->Id);
    ASSERT_NE(tile, nullptr);
    EditInfo& info = editor->project().Info;
    RunScript([&] {
        // A right click (button 3) on the tile opens its menu. The 400 ms wait lets the menu
        // appear, and the click 30 px right and 15 px down lands on the menu's first item.
        auto addByMenu = [&] {
            const QPoint at = OnUi([&] { return CentreOf(tile); });
            ClickAt(at, 3);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ClickAt(at + QPoint(30, 15));  // the menu's first item, "添加到时间轴"
        };
        // Nothing selected: a new lane, at the play head.
        Keys(window, "shift+Right shift+Right shift+Right");
        addByMenu();
        // With no fragment selected, the clip goes into a new second lane and starts at the play
        // head, 3000.
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return info.Lanes.size(); }) == 2u; }));
        OnUi([&] { EXPECT_EQ(info.Lanes[1]->Fragments.at(0)->LaneTime, 3000); });
        // The selected lane has room at the play head: the clip goes there.
        ClickAt(ScreenPointOf(window, 3500, 1));
        Keys(window, "Home");
        addByMenu();
        EXPECT_TRUE(Eventually([&] { return FragmentsOf(window, 1) == 2u; }));
        OnUi([&] { EXPECT_EQ(info.Lanes[1]->Fragments.at(0)->LaneTime, 0); });
        // No room at the play head: the end of that lane.
        ClickAt(ScreenPointOf(window, 500, 1));
        Keys(window, "Home");
        addByMenu();
        EXPECT_TRUE(Eventually([&] { return FragmentsOf(window, 1) == 3u; }));
        OnUi([&] { EXPECT_EQ(info.Lanes[1]->Fragments.at(2)->LaneTime, 5000); });
        Shot("added");
    });
}

// The share of pixels of a colour in a rectangle of the preview's last picture.
double RedShare(const QImage& image, QRect area) {
    // Samples every second pixel in both directions and counts strong red (red above 180, green
    // and blue below 90). It returns 0 for an empty area. For example, a 10x10 all-red area gives
    // 25 samples and a share of 1.0.
    int red = 0, all = 0;
    // Clipping to the image keeps pixelColor inside the picture.
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            ++all;
        }
    return all ? static_cast<double>(red) / all : 0;
}

TEST_F(EditorDesktopTest, LogoChangesShowInThePreviewAtOnce) {
    const std::string clip = MakeFlashBeepClip("logo_base.mp4", 4, "640x360");
    // A 120x60 red picture serves as the logo, so the pixels it covers can be told from the black
    // and white clip.
    RunFfmpeg("-y -f lavfi -i color=c=red:s=120x60 -frames:v 1 red_logo.png");
    CaptionSetting& stored = DataStore::instance().captionSetting();
    // The stored first caption item points at the red logo, with position 0 and width 20, and is
    // selected before the editor opens.
    stored.Items[0].Path = TestDir() + "/red_logo.png";
    stored.Items[0].Position = 0;
    stored.Items[0].WidthRadio = 20;
    stored.Select = 0;
    CMediaEditorWnd* window = Open(OneClip(clip, 4000));
    ASSERT_NE(window, nullptr);
    CSDLPlayerViewUI* view = window->editor()->player();
    // Gives the red share in the left and right top thirds of the preview's last picture.
    auto corners = [&] {
        const QImage image = view->lastPicture();
        const QRect left(0, 0, image.width() / 3, image.height() / 3);
        const QRect right(image.width() * 2 / 3, 0, image.width() / 3, image.height() / 3);
        return std::pair<double, double>{RedShare(image, left), RedShare(image, right)};
    };
    RunScript([&] {
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("captionOption")); }));
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("insertCaptionBtn")); }));
        // Choosing the caption option and pressing insert must put red in the left top corner,
        // above 5%.
        EXPECT_TRUE(Eventually([&] { return OnUi(corners).first > 0.05; })) << "the logo at the left top";
        // Choosing the right top position must move the logo at once: the left corner falls below
        // 1% and the right rises above 5%.
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("capRightTopOption")); }));
        EXPECT_TRUE(Eventually([&] {
            const auto [left, right] = OnUi(corners);
            return left < 0.01 && right > 0.05;
        })) << "moved at once, without pressing 使用台标 again";
        Shot("logo");
        // Removing the logo must clear both corners and leave the project with no caption.
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("removeCaptionBtn")); }));
        EXPECT_TRUE(Eventually([&] {
            const auto [left, right] = OnUi(corners);
            return left < 0.01 && right < 0.01;
        })) << "removed";
        EXPECT_FALSE(OnUi([&] { return window->editor()->project().Info.Caption.has_value(); }));
    });
}

TEST_F(EditorDesktopTest, MicrophoneTestOverTheEditorHandsTheSoundBack) {
    // Skipped without a sound server. SineMicrophone gives a source that plays a tone.
    QC_REQUIRE_SOUND();
    const std::string microphone = SineMicrophone();
    ASSERT_FALSE(microphone.empty());
    const std::string clip = MakeFlashBeepClip("mic.mp4", 6);
    CMediaEditorWnd* window = Open(OneClip(clip, 6000));
    ASSERT_NE(window, nullptr);
    // The microphone test runs modally over the editor; it closes itself after a while.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* test = qobject_cast<CTestMicWnd*>(widget); test && test->isVisible()) {
                poll->deleteLater();
                QTimer::singleShot(700, test, [test] { test->Close(1); });
                return;
            }
    });
    poll->start(20);
    TestMicrophone(window, QString::fromStdString(microphone));
    // After the test the sound output must still exist, and playback must move past 500 ms within
    // 5 s.
    ASSERT_NE(AudioOutput::Current(), nullptr) << "the editor still holds the sound output";
    RunScript([&] {
        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("playBtn")); }));
        EXPECT_TRUE(Eventually([&] { return CursorOf(window) > 500; }, 5000)) << "playback moves after the test";
        // The editor is closed from the script. After the pump, no editor is current and the sound
        // output is gone too.
        OnUi([&] { window->Close(0); });
    });
    Pump(300);
    EXPECT_EQ(CMediaEditorWnd::Current(), nullptr);
    EXPECT_EQ(AudioOutput::Current(), nullptr) << "the last user closed it";
}

}  // namespace
