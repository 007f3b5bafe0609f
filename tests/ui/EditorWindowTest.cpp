// The editor window with its controller: opening, the toolbar against the model, undo and
// redo, head clips, lane switches, the generate dialog's checks, the resource panes'
// messages, and a real playback with sound.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <unistd.h>

#include <fstream>

#include "app/PathUtil.h"

#include "editor/EditTaskList.h"
#include "store/CaptionSetting.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "store/HeadTailSetting.h"
#include "store/ParamSetting.h"
#include "store/ResourceLibrary.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/UiTestApp.h"
#include "ui/editor/CGenerateEditFileWnd.h"
#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/CMediaEditorWnd.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/editor/CaptionResourceController.h"
#include "ui/editor/HeadTailResourceController.h"
#include "ui/editor/LibraryPaneController.h"
#include "ui/editor/MediaEditorController.h"
#include "ui/editor/ResourceTile.h"

namespace {

// The first call for a name makes the clip and stores its result; later calls with that name
// return the stored result, even when seconds differs, so each clip is made once per test process.
std::string Clip(const std::string& name, int seconds) {
    static std::map<std::string, std::string> made;
    if (!made.count(name)) made[name] = MakeFlashBeepClip(name, seconds);
    return made[name];
}

// Only the path and duration vary between callers; the other fields stay at 1, 1 and 0.
VideoInfo InfoOf(const std::string& path, int durationMs) { return VideoInfo{path, 1, 1, durationMs, 0}; }

// Three lanes of one 4 s clip: [0, 4000), [1000, 3000) and [2000, 4000).
EditInfo ThreeLanes() {
    // All three lanes draw on this one 4000 ms clip, each from file time 0.
    const VideoInfo clip = InfoOf(Clip("editor_clip.mp4", 4), 4000);
    EditInfo info;
    // Each pair is {lane start, duration}: lane 1 runs 1000 + 2000 = [1000, 3000) and lane 2 runs
    // [2000, 4000), so the project ends at 4000.
    const int spans[][2] = {{0, 4000}, {1000, 2000}, {2000, 2000}};
    for (int i = 0; i < 3; ++i) {
        info.Lanes.push_back(std::make_unique<MediaLane>("lane" + std::to_string(i), 1, 1));
        info.Lanes[i]->insertFragment(*EditFragment::makeFragment(clip, spans[i][0], 0, spans[i][1]));
    }
    return info;
}

// Each test opens at most one editor; TearDown closes whatever is current, so
// CMediaEditorWnd::Current() starts each test as nullptr.
struct EditorWindowTest : ::testing::Test {
    void SetUp() override {
        OffscreenApp();
        // A fresh dispatcher per test; TearDown resets it only after pumping, so work posted while
        // closing still has a dispatcher to run on.
        dispatcher = std::make_unique<PostingUiDispatcher>();
    }
    void TearDown() override {
        // The editor left open by the test is closed, and Pump(50) lets the close finish before
        // the dispatcher goes.
        if (CMediaEditorWnd* open = CMediaEditorWnd::Current()) open->Close(0);
        Pump(50);
        dispatcher.reset();
    }
    std::unique_ptr<PostingUiDispatcher> dispatcher;
    CMediaEditorWnd* Open(const EditInfo& info) {
        // New records the project in the edit history; the pointer is kept so tests can reopen it
        // or reload it by Id.
        project = DataStore::instance().editHistory().New(info);
        CMediaEditorWnd* window = OpenMediaEditor(project);
        EXPECT_NE(window, nullptr);
        // Pump(20) lets work posted while opening run before the test inspects the window.
        Pump(20);
        return window;
    }
    void Click(CMediaEditorWnd* window, const char* name) {
        // ASSERT in a void helper returns only from the helper, so a missing button fails the test
        // but the caller goes on.
        auto* button = window->FindControl<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    bool Enabled(CMediaEditorWnd* window, const char* name) {
        return window->FindControl<QAbstractButton>(name)->isEnabled();
    }
    // Presses the fragment's middle in the timeline, which selects it.
    void Select(CMediaEditorWnd* window, int lane, const EditFragment& fragment) {
        CMediaEditControlUI* timeline = window->editor()->timeline();
        // The fragment's middle in content pixels: for lane 1's [1000, 3000) the time is 1000 +
        // 2000 / 2 = 2000 ms.
        const int x = static_cast<int>(timeline->toPx(fragment.LaneTime + fragment.Duration / 2));
        // Subtracting the horizontal scroll value turns content pixels into viewport pixels; y
        // lies 20 px into the lane's row below the ruler.
        const QPoint point(x - timeline->horizontalScrollBar()->value(),
                           CMediaEditControlUI::kRulerHeight + lane * CMediaEditControlUI::kLaneHeight + 20);
        SendMouse(timeline->viewport(), QEvent::MouseButtonPress, point);
        SendMouse(timeline->viewport(), QEvent::MouseButtonRelease, point);
    }
    EditItem* project = nullptr;
};

TEST_F(EditorWindowTest, OpensWithOneRowPerLaneAndNothingToUndoOrRedo) {
    CMediaEditorWnd* window = Open(ThreeLanes());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CMediaEditorWnd::Current(), window);
    EXPECT_EQ(window->editor()->laneList().rowCount(), 3);
    // Undo is enabled right after opening because the first step back returns to the empty
    // timeline.
    EXPECT_TRUE(Enabled(window, "revokeBtn")) << "undo can return to the empty timeline";
    EXPECT_FALSE(Enabled(window, "recoverBtn"));
    // The label shows cursor / project duration, the duration being the latest lane end, 4000 ms.
    EXPECT_EQ(window->FindControl<QLabel>("timeLabel")->text(), "0:00:00.000 / 0:00:04.000");
    auto* name = window->editor()->laneList().row(1)->findChild<QLineEdit*>("laneNameEdit");
    EXPECT_EQ(name->text(), "lane1");
    // A second open raises the same window.
    EXPECT_EQ(OpenMediaEditor(project), window);
}

TEST_F(EditorWindowTest, DeleteCutSplitUndoAndRedoActOnTheModel) {
    CMediaEditorWnd* window = Open(ThreeLanes());
    MediaEditorController* editor = window->editor();
    // A reference into the controller's project, so each button's effect shows up here directly.
    EditInfo& info = editor->project().Info;

    Select(window, 1, *info.Lanes[1]->Fragments[0]);
    ASSERT_EQ(editor->timeline()->selected(), info.Lanes[1]->Fragments[0].get());
    // Deleting the selected fragment also clears the selection.
    Click(window, "deleteFragmentBtn");
    EXPECT_TRUE(info.Lanes[1]->Fragments.empty());
    EXPECT_EQ(editor->timeline()->selected(), nullptr);
    EXPECT_TRUE(Enabled(window, "revokeBtn"));

    // Undo brings the deleted fragment back and makes redo available.
    Click(window, "revokeBtn");
    ASSERT_EQ(info.Lanes[1]->Fragments.size(), 1u);
    EXPECT_TRUE(Enabled(window, "recoverBtn"));
    // Redo deletes it again and, with nothing left to redo, disables the redo button.
    Click(window, "recoverBtn");
    EXPECT_TRUE(info.Lanes[1]->Fragments.empty());
    EXPECT_FALSE(Enabled(window, "recoverBtn"));

    // A split at 3000 cuts every fragment spanning it: lane 0's [0, 4000) and lane 2's [2000,
    // 4000); lane 1 is empty after the redo.
    editor->timeline()->setCursor(3000);
    Click(window, "dpartitioningBtn");
    EXPECT_EQ(info.Lanes[0]->Fragments.size(), 2u);
    EXPECT_EQ(info.Lanes[2]->Fragments.size(), 2u);
    // The second piece of lane 0 starts at the cursor, 3000.
    EXPECT_EQ(info.Lanes[0]->Fragments[1]->LaneTime, 3000);

    Click(window, "revokeBtn");
    EXPECT_EQ(info.Lanes[0]->Fragments.size(), 1u);
    // A new edit after an undo drops the redo step.
    Click(window, "cutBtn");  // no range marked: cuts at the cursor, removes nothing
    // The cut with nothing marked splits lane 0 at 3000 again but keeps the duration at 4000, and
    // as a new edit it leaves no redo step.
    EXPECT_EQ(info.Lanes[0]->Fragments.size(), 2u);
    EXPECT_FALSE(Enabled(window, "recoverBtn"));
    EXPECT_EQ(info.duration(), 4000);

    // The project file follows every edit.
    EditItem reloaded(project->Id);
    // A fresh EditItem built from the Id reads the stored project, showing the cut was saved
    // without any explicit save.
    EXPECT_EQ(reloaded.Info.Lanes[0]->Fragments.size(), 2u);
}

TEST_F(EditorWindowTest, HeadClipShiftsEveryLaneAndTopsTheList) {
    CMediaEditorWnd* window = Open(ThreeLanes());
    EditInfo& info = window->editor()->project().Info;
    VideoInfo head = InfoOf(Clip("head_clip.mp4", 5), 5000);
    // The handler runs within Send, since the checks below follow it directly; the pointer is to a
    // local VideoInfo that outlives the call.
    BroadcastCenter::instance().Send(InsertHead, &head);
    ASSERT_EQ(info.Lanes.size(), 4u);
    // The new top lane takes the file's name without its extension: "head_clip.mp4" becomes
    // "head_clip".
    EXPECT_EQ(info.Lanes[0]->LaneName, "head_clip");
    EXPECT_EQ(info.Lanes[0]->Fragments[0]->LaneTime, 0);
    // Every earlier lane moves right by the 5000 ms head: 0, 1000 and 2000 become 5000, 6000 and
    // 7000.
    EXPECT_EQ(info.Lanes[1]->Fragments[0]->LaneTime, 5000);
    EXPECT_EQ(info.Lanes[2]->Fragments[0]->LaneTime, 6000);
    EXPECT_EQ(info.Lanes[3]->Fragments[0]->LaneTime, 7000);
    auto& list = window->editor()->laneList();
    ASSERT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.row(0)->findChild<QLineEdit*>("laneNameEdit")->text(), "head_clip");

    VideoInfo tail = InfoOf(Clip("editor_clip.mp4", 4), 4000);
    // The tail becomes the last lane and starts at the project end, 4000 + 5000 = 9000.
    BroadcastCenter::instance().Send(InsertTail, &tail);
    ASSERT_EQ(info.Lanes.size(), 5u);
    EXPECT_EQ(info.Lanes[4]->Fragments[0]->LaneTime, 9000);
}

TEST_F(EditorWindowTest, LaneSwitchesChangeTheLaneButAreNoUndoStep) {
    CMediaEditorWnd* window = Open(ThreeLanes());
    // Undo then redo first, so that any redo step seen later could only come from the switches.
    Click(window, "revokeBtn");  // back to empty...
    Click(window, "recoverBtn");  // ...and forward: nothing left to redo
    ASSERT_FALSE(Enabled(window, "recoverBtn"));
    QWidget* row = window->editor()->laneList().row(0);
    // The see and hear options turn the lane's video and audio off, and the lane's fragment
    // follows the video switch.
    row->findChild<QAbstractButton*>("seeOption")->click();
    row->findChild<QAbstractButton*>("hearOption")->click();
    const MediaLane& lane = *window->editor()->project().Info.Lanes[0];
    EXPECT_EQ(lane.EnableVideo, 0);
    EXPECT_EQ(lane.EnableAudio, 0);
    EXPECT_EQ(lane.Fragments[0]->EnableVideo, 0);
    EXPECT_FALSE(Enabled(window, "recoverBtn"));
    // The history size is still 2 after both switches, so they added no undo step.
    EXPECT_EQ(window->editor()->undoHistory().size(), 2u);
}

TEST_F(EditorWindowTest, BackStopsAtZeroAndForwardShowsTheStillFrameThere) {
    CMediaEditorWnd* window = Open(ThreeLanes());
    // The recorder collects the timestamps of the pictures the player draws.
    DrawnPictures pictures(window->editor()->player());
    std::vector<int64_t>& drawn = pictures.pts();
    window->editor()->timeline()->setCursor(500);
    // Back from 500 would pass 0, so the cursor stops at 0.
    Click(window, "backBtn");
    EXPECT_EQ(window->editor()->timeline()->cursor(), 0);
    // Two forward steps from 0 end at 2000, so each step here moves the cursor by 1000 ms.
    Click(window, "forwardBtn");
    Click(window, "forwardBtn");
    EXPECT_EQ(window->editor()->timeline()->cursor(), 2000);
    // The still frame at the new cursor is drawn without playing; the wait allows up to 10 s for
    // the picture with timestamp 2000.
    ASSERT_TRUE(WaitFor([&] { return !drawn.empty() && drawn.back() == 2000; }, 10000));
    // The play button still shows, so the forward steps did not start playback.
    EXPECT_TRUE(window->FindControl<QAbstractButton>("playBtn")->isVisibleTo(window));
}

TEST_F(EditorWindowTest, MediaFileTheReaderCannotOpenGivesAMessageAndNoWindow) {
    const std::string fake = TestDir() + "/notes.mp4";
    std::ofstream(fake) << "not a video";
    // The history size before the attempt, to show the refused file adds no project.
    const size_t projects = DataStore::instance().editHistory().Items.size();
    MessageRecorder messages;
    EXPECT_EQ(OpenMediaEditor(fake), nullptr);
    ASSERT_EQ(messages.texts.size(), 1u);
    // Only the start of the message is fixed; the rest of its text is not checked.
    EXPECT_TRUE(messages.texts[0].startsWith("不支持该文件"));
    EXPECT_EQ(CMediaEditorWnd::Current(), nullptr);
    EXPECT_EQ(DataStore::instance().editHistory().Items.size(), projects);
}

TEST_F(EditorWindowTest, MediaFileOpensAsANewProjectWithOneLane) {
    CMediaEditorWnd* window = OpenMediaEditor(Clip("editor_clip.mp4", 4));
    ASSERT_NE(window, nullptr);
    const EditInfo& info = window->editor()->project().Info;
    ASSERT_EQ(info.Lanes.size(), 1u);
    EXPECT_EQ(info.Lanes[0]->LaneName, "editor_clip");
    // The stored duration may differ from the clip's nominal 4 s by up to 100 ms either way.
    EXPECT_NEAR(info.duration(), 4000, 100);
    // The new project is placed at the front of the edit history.
    EXPECT_EQ(DataStore::instance().editHistory().Items.front()->Id, window->editor()->project().Id);
}

// The dialog over a project; its checks run on its buttons.
struct GenerateDialog {
    // A dialog that fails to create prints its last error in the test output.
    explicit GenerateDialog(EditItem* project) : window(project) {
        EXPECT_TRUE(window.Create(nullptr, "Quillcast", WindowStyle::PopupTool, QRect(0, 0, 480, 380)))
            << window.LastError().toStdString();
        window.show();
    }
    void Fill(const std::string& folder, const std::string& name) {
        window.FindControl<QLineEdit>("editDirEdit")->setText(QString::fromStdString(folder));
        window.FindControl<QLineEdit>("editNameEdit")->setText(QString::fromStdString(name));
    }
    void Press(const char* button) { window.FindControl<QAbstractButton>(button)->click(); }
    CGenerateEditFileWnd window;
};

TEST_F(EditorWindowTest, GenerateDialogChecksInOrderAndStores) {
    const std::string out = TestDir() + "/out";
    CreateDirectories(out);
    EditHistory& history = DataStore::instance().editHistory();
    // A second project already using folder out and name "taken", so that name counts as taken.
    EditItem* other = history.New(ThreeLanes());
    other->OutputDir = out;
    other->Name = "taken";
    other->Save();
    // With its project file removed, the "already exists" case below rests on the history entry
    // alone.
    unlink(other->FilePath.c_str());  // its file is gone, the history still lists it
    // A project with no lanes, for the check that there is something to cut.
    EditItem* empty = history.New(EditInfo());
    EditItem* mine = history.New(ThreeLanes());

    struct Case {
        std::string folder, name;
        EditItem* project;
        const char* message;
    };
    // The cases follow the dialog's check order; each passes every earlier check, so exactly one
    // message comes out, e.g. the second has no name but fails first on the '*' in its folder.
    const Case cases[] = {
        {"", "a", mine, "请输入文件保存位置"},
        {out + "/x*", "", mine, "文件保存位置不得包含下列字符：\n / * ? \" < > |"},
        {out, "", mine, "请输入文件名"},
        {out, "a:b", mine, "文件名不得包含下列字符：\n / : * ? \" < > |"},
        {"/nonexistent/folder", "a", mine, "/nonexistent/folder 没有写权限"},
        {out, "taken", mine, "该目标文件已存在，请重新命名"},
        {out, "fine", empty, "该编辑没有可剪辑的视频片段"},
    };
    for (const Case& c : cases) {
        MessageRecorder messages;
        // A new dialog and recorder per case, so each case sees only its own message.
        GenerateDialog dialog(c.project);
        dialog.Fill(c.folder, c.name);
        dialog.Press("generateBtn");
        ASSERT_EQ(messages.texts.size(), 1u) << c.message;
        EXPECT_EQ(messages.texts[0], QString::fromUtf8(c.message));
        EXPECT_TRUE(dialog.window.isVisible()) << "a failed check leaves the dialog open";
    }

    // Save only: stored, no generation.
    MessageRecorder messages;
    GenerateDialog dialog(mine);
    // The volume choice starts disabled at "不提高音频分贝", which is stored as Volume 100.
    EXPECT_FALSE(dialog.window.FindControl<QComboBox>("volumeCombo")->isEnabled());
    EXPECT_EQ(dialog.window.FindControl<QComboBox>("volumeCombo")->currentText(), "不提高音频分贝");
    dialog.window.FindControl<QComboBox>("resolutionCombo")->setCurrentText("720*480");
    // Loudness normalisation is on until the teacher turns it off, which is remembered.
    auto* normalize = dialog.window.FindControl<QCheckBox>("normalizeLoudnessCheck");
    ASSERT_NE(normalize, nullptr);
    EXPECT_TRUE(normalize->isChecked());
    normalize->setChecked(false);
    dialog.Fill(out, "mine");
    // Saving stores folder, name and resolution in the project without any message.
    dialog.Press("saveBtn");
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_FALSE(DataStore::instance().paramSetting().NormalizeLoudness);
    // A ParamSetting freshly read from its file shows the unchecked box was written out, not only
    // held in memory.
    EXPECT_FALSE(ParamSetting(DataStore::instance().paramSetting().filePath()).NormalizeLoudness);
    EditItem reloaded(mine->Id);
    EXPECT_EQ(reloaded.OutputDir, out);
    EXPECT_EQ(reloaded.Name, "mine");
    EXPECT_EQ(reloaded.Resolution, "720*480");
    EXPECT_EQ(reloaded.Volume, 100);
    // Saving alone queues no edit task for the project.
    EXPECT_EQ(EditTaskList::instance().findTask(mine->Id), nullptr);
}

TEST_F(EditorWindowTest, ProjectFromTheHistoryOpensAndGenerates) {
    CMediaEditorWnd* window = Open(ThreeLanes());
    const int id = project->Id;
    const std::string out = TestDir() + "/generated";
    CreateDirectories(out);
    // The hook runs on each dialog built, filling it and pressing generate so the flow completes
    // without manual input.
    CGenerateEditFileWnd::SetBuiltHook([&](CGenerateEditFileWnd* dialog) {
        dialog->FindControl<QComboBox>("resolutionCombo")->setCurrentText("720*480");
        dialog->FindControl<QLineEdit>("editDirEdit")->setText(QString::fromStdString(out));
        dialog->FindControl<QLineEdit>("editNameEdit")->setText("lesson");
        dialog->FindControl<QAbstractButton>("generateBtn")->click();
    });
    BroadcastCounter counter({EditHistoryChanged});
    Click(window, "generateBtn");
    // The hook is cleared so later dialogs are not driven by it.
    CGenerateEditFileWnd::SetBuiltHook(nullptr);
    EXPECT_GE(counter.counts[EditHistoryChanged], 1);
    Pump(50);
    // After pumping, the editor has closed because the dialog stored the project.
    EXPECT_EQ(CMediaEditorWnd::Current(), nullptr) << "the editor closes once the dialog stored";
    EditTask* task = EditTaskList::instance().findTask(id);
    ASSERT_NE(task, nullptr);
    // Generation runs in the background; the wait ends on either final status, so a failure shows
    // its text below instead of a timeout.
    ASSERT_TRUE(WaitFor([&] { return task->status() == kTaskCompleted || task->status() == kTaskFailed; }, 50000));
    EXPECT_EQ(task->status(), kTaskCompleted) << task->failureText();
    // The first video stream's width is 720, from the chosen resolution 720*480.
    EXPECT_EQ(ProbeField(out + "/lesson.mp4", "stream=width", "v:0"), "720");
}

TEST_F(EditorWindowTest, LibraryPaneRefusesWhatTheReaderCannotReadAndAddsTiles) {
    CMediaEditorWnd* window = Open(ThreeLanes());
    LibraryPaneController* pane = window->editor()->mediaPane();
    ASSERT_NE(pane, nullptr);
    const std::string fake = TestDir() + "/text.mp4";
    std::ofstream(fake) << "plain text";
    std::string chosen = fake;
    // The lambda captures chosen by reference, so changing chosen changes what the next import
    // picks.
    pane->setFileChooser([&](const FileFilter&) { return std::optional<std::string>(chosen); });
    const int tiles = pane->tileCount();
    {
        MessageRecorder messages;
        Click(window, "importMediaBtn");
        ASSERT_EQ(messages.texts.size(), 1u);
        // The unreadable file gives one message and no tile.
        EXPECT_EQ(messages.texts[0], "不支持该文件");
        EXPECT_EQ(pane->tileCount(), tiles);
    }
    chosen = Clip("editor_clip.mp4", 4);
    Click(window, "importMediaBtn");
    EXPECT_EQ(pane->tileCount(), tiles + 1);
    // The newest media entry is the imported clip, and its tile is found by the entry's Id.
    const auto& entry = *DataStore::instance().mediaResource().Entries.back();
    QWidget* tile = pane->tileOf(entry.Id);
    ASSERT_NE(tile, nullptr);
    // Its thumbnail is made in the background and set once ready.
    EXPECT_TRUE(WaitFor([&] { return static_cast<ResourceTile*>(tile)->image().contains("MediaResource"); }, 10000));

    // Adding through the tile's menu puts a lane holding the whole file on the timeline.
    TNotifyUI menu{kNotifyMenu, tile, 10, 10};
    // A menu notification on the tile picks it, and the "add" menu item then adds one lane, 3
    // lanes becoming 4.
    pane->OnMenu(menu);
    window->editor()->OnMenuClick("add");
    EXPECT_EQ(window->editor()->project().Info.Lanes.size(), 4u);
}

TEST_F(EditorWindowTest, LogoWidthRatioStaysWithinTenAndFifty) {
    CMediaEditorWnd* window = Open(ThreeLanes());
    auto* slider = window->FindControl<QSlider>("capWidthSlider");
    auto* label = window->FindControl<QLabel>("captionWidthRatioLabel");
    auto& captionSlots = window->editor()->captionPane()->captionSlots();
    // Starting at the lower bound 10, so the subtract button cannot lower it further.
    captionSlots.setWidthRatio(10);
    Click(window, "capSubtractPipWidthBtn");
    EXPECT_EQ(captionSlots.edited().WidthRadio, 10);
    EXPECT_EQ(label->text(), "宽度比例（10%）：");
    // Starting at the upper bound 50, so the add button cannot raise it further.
    slider->setValue(50);
    Click(window, "capAddPipWidthBtn");
    EXPECT_EQ(captionSlots.edited().WidthRadio, 50);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(label->text(), "宽度比例（50%）：");
    // setWidthRatio returns the value it kept: 3 becomes 10 and 70 becomes 50.
    EXPECT_EQ(captionSlots.setWidthRatio(3), 10);
    EXPECT_EQ(captionSlots.setWidthRatio(70), 50);
}

TEST_F(EditorWindowTest, LogoPaneSetsAndRemovesTheProjectsLogo) {
    CaptionSetting& stored = DataStore::instance().captionSetting();
    // The 64x32 picture is written as logo.png, where the path below expects it in TestDir().
    RunFfmpeg("-f lavfi -i color=c=blue:s=64x32 -frames:v 1 logo.png");
    // Slot index 1 holds the logo, and with Select at -1 no slot starts selected.
    stored.Items[1].Path = TestDir() + "/logo.png";
    stored.Select = -1;
    CMediaEditorWnd* window = Open(ThreeLanes());
    // caption2Btn stands for slot index 1.
    Click(window, "caption2Btn");  // a filled slot: selected
    EXPECT_EQ(window->editor()->captionPane()->captionSlots().selected(), 1);
    Click(window, "insertCaptionBtn");
    ASSERT_TRUE(window->editor()->project().Info.Caption.has_value());
    EXPECT_EQ(window->editor()->project().Info.Caption->Path, TestDir() + "/logo.png");

    Click(window, "caption2Btn");  // the selected slot: unselected
    {
        // The recorder answers No, so the project keeps its logo.
        MessageRecorder no(kMessageNo);
        Click(window, "insertCaptionBtn");
        EXPECT_EQ(no.texts.at(0), "当前未选择台标，是否取消台标？");
        EXPECT_TRUE(window->editor()->project().Info.Caption.has_value());
    }
    // Answering Yes removes the logo from the project.
    MessageRecorder yes(kMessageYes);
    Click(window, "insertCaptionBtn");
    EXPECT_FALSE(window->editor()->project().Info.Caption.has_value());
}

TEST_F(EditorWindowTest, MissingHeadClipCannotBecomeTheDefault) {
    HeadTailSetting& stored = DataStore::instance().headTailSetting();
    // Head slot 0 names a file that does not exist, and neither head nor tail starts as default.
    stored.Heads[0] = TestDir() + "/gone.mp4";
    stored.DefaultHead = -1;
    stored.DefaultTail = -1;
    CMediaEditorWnd* window = Open(ThreeLanes());
    auto& clipSlots = window->editor()->headTailPane()->clipSlots();
    // A slot whose file is missing shows the nofile2 image in place of the one requested.
    EXPECT_EQ(clipSlots.slotImage(ClipKind::Head, 0, "empty"), "main/nofile2.png");
    MessageRecorder messages(kMessageYes);
    // head1Btn stands for slot 0; trying to make it default gives the message and leaves no
    // default head.
    Click(window, "head1Btn");
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "片头文件丢失，无法设置为默认片头");
    EXPECT_EQ(clipSlots.defaultSlot(ClipKind::Head), -1);
    // With no default head or tail chosen, inserting only gives the message.
    Click(window, "insertHeadTailBtn");
    EXPECT_EQ(messages.texts.back(), "未选择片头或片尾");
}

}  // namespace
