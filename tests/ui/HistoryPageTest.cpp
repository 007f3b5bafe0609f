// The history page's rows over real histories: what each kind of record shows, generation
// and upload driven from a row against the local platform server, and deleting rows while
// their tasks run.
#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/Folders.h"
#include "editor/EditTaskList.h"
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "net/PlatformAnswer.h"
#include "net/UploadManager.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "store/RecordHistory.h"
#include "tests/net/server/PlatformServer.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/HistoryTestSupport.h"
#include "tests/ui/UiTestApp.h"
#include "core/BroadcastCenter.h"
#include "ui/editor/CMediaEditorWnd.h"
#include "ui/history/CoverMaker.h"
#include "ui/history/FileFacts.h"
#include "ui/history/RowFacts.h"
#include "ui/main/CLoginWnd.h"
#include "ui/toolkit/BkImagePainter.h"

namespace fs = std::filesystem;

namespace {

// Builds recording, project and upload histories on disk, opens the history page on an offscreen
// app and drives its rows through their buttons. It then checks labels, which buttons are shown
// and what is saved afterwards. The local platform server held by the fixture receives uploads,
// and LogIn must run before any upload that should proceed; the fixture also creates a posting UI
// dispatcher for each test and drops it in TearDown. WriteBytes gives reproducible payloads,
// ReadBytes reads them back to compare with what the server stored, and Percent reads a row's
// progress. The last tests check the facts line's formatting and the duration cache without a
// window.
std::string WriteBytes(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    // A fixed seed gives the same bytes on every run and for every file of the same size; char()
    // keeps the low byte of each 32-bit draw.
    std::mt19937 random(7);
    for (char& byte : bytes) byte = char(random());
    const std::string path = TestDir() + "/" + name;
    // Binary mode keeps every byte unchanged on the way out; the path is returned for the history
    // entries.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary, for a byte-for-byte comparison with the upload the server
    // stored.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// chopped(1) drops the trailing percent sign, so "25%" gives 25; text that is not a number gives
// 0.
int Percent(QWidget* row) { return Label(row, "progressLabel")->text().chopped(1).toInt(); }

struct HistoryPageTest : ::testing::Test {
    void SetUp() override {
        OffscreenApp();
        // Created after the app exists and released in TearDown, so each test gets its own.
        dispatcher = std::make_unique<PostingUiDispatcher>();
    }
    void TearDown() override { dispatcher.reset(); }
    std::unique_ptr<PostingUiDispatcher> dispatcher;

    // Registers the account on the local server, makes that server the default endpoint and logs
    // in with the account; tests that upload call this first.
    void LogIn() {
        server.addAccount("teacher@school.edu", "chalk-42", 7, "王老师");
        SetDefaultPlatformEndpoint(server.endpoint());
        GetLoginInfo().setCredentials("teacher@school.edu", "chalk-42", 0, 0);
        ASSERT_EQ(GetLoginInfo().login(), kPlatformSuccess);
    }

    // Each test starts its own server, with its data under the test directory.
    PlatformServer server{TestDir() + "/platform"};
};

}  // namespace

TEST_F(HistoryPageTest, RowsShowEachKindOfRecordAndItsTaskAfterARestart) {
    const std::string clip = MakeClip("lesson.mp4");
    AddRecording(clip);
    const std::string gone = MakeClip("gone.mp4");
    AddRecording(gone);
    // The record stays while its file is gone, so its row must show the missing-file state.
    fs::remove(gone);

    EditItem* stored = AddProject(clip, 1000);
    EditItem* generated = AddProject(clip, 1000);
    generated->EditComplete = 1;
    generated->Save();
    // copy_file creates no directories, so the output folder is made first; the copy gives the
    // generated project a real video.
    fs::create_directories(TestDir() + "/out");
    fs::copy_file(clip, generated->GetOutputPath());
    // An upload of a third project that was sending when the program ended, a quarter done.
    EditItem* uploading = AddProject(clip, 1000);
    uploading->EditComplete = 1;
    uploading->Save();
    // 400000 bytes against UploadedSize 100000 in the task file below gives the 25% the row must
    // show.
    const std::string upload = WriteBytes("out/" + uploading->Name + ".mp4", 400000);
    // The upload history entry with ID 1 pairs with UploadTask1.xml, which holds that task's
    // progress.
    WriteText(GetSettingDir() + "/UploadHistory.xml",
              "<Root><LastId>1</LastId><Items><Item><ID>1</ID><FilePath>" + upload +
                  "</FilePath></Item></Items></Root>");
    WriteText(GetSettingDir() + "/UploadTask1.xml",
              "<TaskInfo><UploadID>5</UploadID><UploadUrl>http://127.0.0.1:9/u?</UploadUrl>"
              "<FileSize>400000</FileSize><UploadedSize>100000</UploadedSize><Status>1</Status>"
              "</TaskInfo>");

    auto window = OpenHistoryPage();
    std::vector<QWidget*> records = Rows(*window, "recordListView");
    // Both recordings get rows, the missing one included.
    ASSERT_EQ(records.size(), 2u);
    for (QWidget* row : records) {
        EXPECT_TRUE(Shown(row, "uploadBtn"));
        EXPECT_FALSE(Shown(row, "generateBtn")) << "a recording needs no generation";
        EXPECT_FALSE(Shown(row, "editTip"));
        EXPECT_FALSE(Shown(row, "statusContainer"));
    }
    // The name is fitted to the room the row gets once laid out.
    EXPECT_TRUE(WaitFor([&] { return Label(records[0], "fileNameLabel")->text() == "录制文件名：gone.mp4"; }))
        << Label(records[0], "fileNameLabel")->text().toStdString();
    EXPECT_TRUE(Label(records[1], "timeLabel")->text().startsWith("录制时间："));
    // The missing file's row gets a fixed placeholder cover instead of one made from the video.
    EXPECT_EQ(BkImagePainter::Get(records[0]->findChild<QWidget*>("cover")),
              "file='main/nofile2.png'");
    // The existing recording's cover is made in the background once the row is drawn.
    const std::string cover = DataStore::instance().recordHistory().items()[1].CoverPath;
    // The timeout is generous because the cover is made from the video off the UI thread.
    ASSERT_TRUE(WaitFor([&] {
        return BkImagePainter::Get(records[1]->findChild<QWidget*>("cover")) ==
               CoverImageDescription(cover);
    }, 20000));
    EXPECT_TRUE(fs::exists(cover));

    window->FindControl<QAbstractButton>("editFileOption")->click();
    std::vector<QWidget*> projects = Rows(*window, "editListView");
    ASSERT_EQ(projects.size(), 3u);  // newest first
    // Added last, the uploading project heads the list; the draft added first is at the bottom.
    QWidget* uploadingRow = projects[0];
    // The task restored from its files shows as paused, with resume offered and pause hidden.
    EXPECT_EQ(Status(uploadingRow), "暂停上传");
    EXPECT_EQ(Label(uploadingRow, "progressLabel")->text(), "25%");
    EXPECT_TRUE(Shown(uploadingRow, "resumeBtn"));
    EXPECT_FALSE(Shown(uploadingRow, "pauseBtn"));
    EXPECT_EQ(Button(uploadingRow, "resumeBtn")->toolTip(), "继续上传");

    QWidget* generatedRow = projects[1];
    EXPECT_TRUE(Shown(generatedRow, "uploadBtn"));
    EXPECT_FALSE(Shown(generatedRow, "generateBtn"));
    EXPECT_EQ(Label(generatedRow, "editTip")->text(), "已生成");
    // A generated project's video is played, found in its folder or edited again.
    EXPECT_TRUE(Shown(generatedRow, "playBtn"));
    EXPECT_TRUE(Shown(generatedRow, "editBtn"));
    EXPECT_TRUE(Shown(generatedRow, "openDirBtn"));
    EXPECT_EQ(Label(generatedRow, "fileNameLabel")->toolTip(),  // the whole name, however long
              QString::fromStdString("项目名称：" + generated->Name));

    QWidget* storedRow = projects[2];
    EXPECT_TRUE(Shown(storedRow, "generateBtn"));
    EXPECT_FALSE(Shown(storedRow, "uploadBtn"));
    EXPECT_EQ(Label(storedRow, "editTip")->text(), "已暂存");
    EXPECT_TRUE(Shown(storedRow, "editBtn"));
    EXPECT_FALSE(Shown(storedRow, "playBtn")) << "a draft has no video yet";
    EXPECT_TRUE(Label(storedRow, "timeLabel")->text().startsWith("编辑时间："));
    (void)stored;

    // kMessageCancel answers the login prompt with Cancel, so no login window is opened here.
    MessageRecorder messages(kMessageCancel);
    Button(generatedRow, "uploadBtn")->click();
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "请先登录");
    EXPECT_EQ(messages.captions[0], "Quillcast");
    EXPECT_EQ(messages.kinds[0], MessageButtons::OkCancel) << "the box leads to the login window";
    EXPECT_TRUE(Shown(generatedRow, "uploadBtn")) << "nothing started without a login";
}

TEST_F(HistoryPageTest, AGenerationStartedFromARowCompletesAndOffersTheUpload) {
    // A two-second clip keeps the real encode short.
    const std::string clip = MakeClip("lesson.mp4", 2);
    EditItem* project = AddProject(clip, 2000);
    const int id = project->Id;
    const std::string output = project->GetOutputPath();
    auto window = OpenHistoryPage();
    window->FindControl<QAbstractButton>("editFileOption")->click();
    QWidget* row = Rows(*window, "editListView").at(0);

    // Status and pause button are checked right after the click, so the task must already be
    // started and shown.
    Button(row, "generateBtn")->click();
    EXPECT_EQ(Status(row), "编码进度");
    EXPECT_TRUE(Shown(row, "pauseBtn"));
    EXPECT_EQ(Button(row, "cancelBtn")->toolTip(), "取消编码");
    // The upload button appearing marks the end of generation; the checks below show that the row
    // has switched to its generated state.
    ASSERT_TRUE(WaitFor([&] { return Shown(row, "uploadBtn"); }, 90000));
    EXPECT_FALSE(Shown(row, "statusContainer"));
    EXPECT_FALSE(Shown(row, "generateBtn"));
    EXPECT_EQ(Label(row, "editTip")->text(), "已生成");
    EXPECT_TRUE(fs::exists(output));
    // EditItem(id) reads the project again, so this checks the saved file and not the object in
    // memory.
    EXPECT_EQ(EditItem(id).EditComplete, 1) << "the project file says it is generated";
    // A finished task is taken off the task list.
    EXPECT_EQ(EditTaskList::instance().findTask(id), nullptr);
}

// A generation started from the generate dialog (nobody listening) ends while the main
// window shows another page: the project is recorded as generated all the same, in memory
// and in its file, and its row offers the upload as soon as the list is shown.
TEST_F(HistoryPageTest, AGenerationThatEndsWhileTheListIsNotShownOffersTheUpload) {
    const std::string clip = MakeClip("lesson.mp4", 1);
    EditItem* project = AddProject(clip, 1000);
    const int id = project->Id;
    auto window = OpenHistoryPage();
    // The settings page hides the history list, so no row is following the task.
    window->FindControl<QAbstractButton>("settingTab")->click();

    // No listener is given, as from the generate dialog.
    EditTask* task = EditTaskList::instance().createTask(*project, nullptr);
    task->execute(1);
    // Waiting for either end state and then asserting completion reports the failure text instead
    // of a bare timeout.
    ASSERT_TRUE(WaitFor([&] { return task->status() == kTaskCompleted || task->status() == kTaskFailed; }, 50000));
    ASSERT_EQ(task->status(), kTaskCompleted) << task->failureText();
    // The in-memory project flag is waited for rather than read at once, as it may be set after
    // the status changes.
    ASSERT_TRUE(WaitFor([&] { return project->EditComplete == 1; }));
    EXPECT_EQ(EditItem(id).EditComplete, 1) << "the project file says it is generated";
    EXPECT_EQ(EditTaskList::instance().findTask(id), nullptr);

    // Only now is the list shown; its row must be built in the generated state at once, with no
    // waiting.
    window->FindControl<QAbstractButton>("editTab")->click();
    window->FindControl<QAbstractButton>("editFileOption")->click();
    QWidget* row = Rows(*window, "editListView").at(0);
    EXPECT_TRUE(Shown(row, "uploadBtn"));
    EXPECT_FALSE(Shown(row, "generateBtn"));
    EXPECT_FALSE(Shown(row, "statusContainer"));
    EXPECT_EQ(Label(row, "editTip")->text(), "已生成");
}

TEST_F(HistoryPageTest, AnUploadFromARowPausesResumesAndStoresTheSameBytes) {
    LogIn();
    // Three megabytes with a 15 ms delay per chunk makes the upload slow enough to pause past 10%
    // and before the end.
    const std::string recording = WriteBytes("recording.mp4", 3 * 1024 * 1024);
    AddRecording(recording);
    server.setChunkDelayMs(15);
    auto window = OpenHistoryPage();
    QWidget* row = Rows(*window, "recordListView").at(0);

    Button(row, "uploadBtn")->click();
    EXPECT_EQ(Status(row), "上传进度");
    ASSERT_TRUE(WaitFor([&] { return Percent(row) >= 10; }, 20000));
    Button(row, "pauseBtn")->click();
    ASSERT_TRUE(WaitFor([&] { return Status(row) == "暂停上传"; }));
    EXPECT_TRUE(Shown(row, "resumeBtn"));
    // 300 ms paused with an unchanged percent shows that no chunk was sent.
    const int paused = Percent(row);
    Pump(300);
    EXPECT_EQ(Percent(row), paused) << "nothing is sent while paused";
    EXPECT_LT(paused, 100);

    Button(row, "resumeBtn")->click();
    ASSERT_TRUE(WaitFor([&] { return Status(row) == "上传进度"; }));
    // Leaving the page and coming back rebinds the rows; the upload goes on and is shown.
    window->FindControl<QAbstractButton>("settingTab")->click();
    window->FindControl<QAbstractButton>("editTab")->click();
    ASSERT_EQ(Rows(*window, "recordListView").at(0), row);
    ASSERT_TRUE(WaitFor([&] { return Status(row) == "上传完成"; }, 60000));
    EXPECT_EQ(Label(row, "progressLabel")->text(), "100%");
    EXPECT_FALSE(Shown(row, "cancelBtn"));
    const std::vector<PlatformServer::ChunkRequest> chunks = server.chunkRequests();
    ASSERT_FALSE(chunks.empty());
    // The id of the last chunk names the file the server assembled; it must equal the recording
    // byte for byte.
    EXPECT_TRUE(server.storedFile(chunks.back().id) == ReadBytes(recording));
    // The record is marked uploaded once the upload is done.
    EXPECT_EQ(DataStore::instance().recordHistory().items()[0].Uploaded, 1);
}

TEST_F(HistoryPageTest, CancellingOrDeletingDuringAnUploadDropsTheTaskAndKeepsTheRecording) {
    LogIn();
    // Both files hold the same bytes because WriteBytes is seeded, so the tasks are told apart by
    // path.
    const std::string first = WriteBytes("first.mp4", 2 * 1024 * 1024);
    const std::string second = WriteBytes("second.mp4", 2 * 1024 * 1024);
    AddRecording(first);
    AddRecording(second);
    server.setChunkDelayMs(20);
    auto window = OpenHistoryPage();
    std::vector<QWidget*> rows = Rows(*window, "recordListView");
    ASSERT_EQ(rows.size(), 2u);

    // Cancel: the row offers the upload again and the task is gone.
    Button(rows[1], "uploadBtn")->click();
    // rows[1] is the older recording, first; waiting for progress makes sure its task exists and
    // is sending before the cancel.
    ASSERT_TRUE(WaitFor([&] { return Percent(rows[1]) > 0; }, 20000));
    UploadTask* cancelled = GetUploadManager().findTask(first);
    ASSERT_NE(cancelled, nullptr);
    const std::string cancelledFile = cancelled->taskFilePath();
    Button(rows[1], "cancelBtn")->click();
    EXPECT_TRUE(Shown(rows[1], "uploadBtn"));
    EXPECT_FALSE(Shown(rows[1], "statusContainer"));
    EXPECT_EQ(GetUploadManager().findTask(first), nullptr);
    // The task file's removal is waited for rather than checked at once.
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(cancelledFile); }));

    // Delete: the row goes, the task stops and its file goes, the recording stays.
    Button(rows[0], "uploadBtn")->click();
    ASSERT_TRUE(WaitFor([&] { return Percent(rows[0]) > 0; }, 20000));
    const std::string taskFile = GetUploadManager().findTask(second)->taskFilePath();
    MessageRecorder yes(kMessageYes);
    Button(rows[0], "deleteItemBtn")->click();
    ASSERT_EQ(yes.texts, std::vector<QString>{"是否删除本条记录？"});
    EXPECT_EQ(Rows(*window, "recordListView").size(), 1u);
    EXPECT_EQ(GetUploadManager().findTask(second), nullptr);
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(taskFile); }));
    const size_t chunksAfterDelete = server.chunkRequests().size();
    Pump(300);
    // One more chunk is allowed, for a request that was already on its way when the delete
    // happened.
    EXPECT_LE(server.chunkRequests().size(), chunksAfterDelete + 1) << "the upload stopped";
    EXPECT_TRUE(fs::exists(second)) << "the recording itself is never deleted";
    // Only the deleted recording's record is gone; the other one, first, is left.
    ASSERT_EQ(DataStore::instance().recordHistory().items().size(), 1u);
    EXPECT_EQ(DataStore::instance().recordHistory().items()[0].FilePath, first);
}

TEST_F(HistoryPageTest, DeletingARowDuringItsGenerationLeavesNoOutputAndKeepsTheClip) {
    // A 20-second clip keeps the encode running long enough to delete the row part way.
    const std::string clip = MakeClip("long.mp4", 20);
    EditItem* project = AddProject(clip, 20000);
    const std::string projectFile = project->FilePath;
    auto window = OpenHistoryPage();
    window->FindControl<QAbstractButton>("editFileOption")->click();
    QWidget* row = Rows(*window, "editListView").at(0);
    Button(row, "generateBtn")->click();
    ASSERT_TRUE(WaitFor([&] { return Percent(row) > 0; }, 30000));

    MessageRecorder yes(kMessageYes);
    Button(row, "deleteItemBtn")->click();
    EXPECT_TRUE(Rows(*window, "editListView").empty());
    EXPECT_TRUE(DataStore::instance().editHistory().Items.empty());
    const std::string outDir = TestDir() + "/out";
    // The output folder must end empty or absent, so the partly written video is removed; the
    // error_code keeps is_empty from throwing if the folder is already gone.
    EXPECT_TRUE(WaitFor([&] {
        std::error_code error;
        return fs::is_empty(outDir, error) || !fs::exists(outDir);
    }, 10000)) << "the unfinished file is deleted";
    // The project file is deleted with the row, while its source clip stays.
    EXPECT_FALSE(fs::exists(projectFile));
    EXPECT_TRUE(fs::exists(clip));
}

TEST_F(HistoryPageTest, AFailedGenerationIsRedWithItsReasonAndMissingFilesAreNamed) {
    // The output folder cannot be made: a file stands in its place.
    const std::string clip = MakeClip("lesson.mp4");
    EditItem* unwritable = AddProject(clip, 1000);
    // An empty regular file at blocker makes blocker/out impossible to create, so the encode fails
    // on its output.
    WriteText(TestDir() + "/blocker", "");
    unwritable->OutputDir = TestDir() + "/blocker/out";
    unwritable->Save();
    const std::string gone = MakeClip("gone.mp4");
    AddProject(gone, 1000);
    fs::remove(gone);
    auto window = OpenHistoryPage();
    window->FindControl<QAbstractButton>("editFileOption")->click();
    // rows[0] is the project whose clip was removed, added last; rows[1] is the unwritable one.
    std::vector<QWidget*> rows = Rows(*window, "editListView");
    ASSERT_EQ(rows.size(), 2u);

    MessageRecorder messages;
    Button(rows[0], "generateBtn")->click();
    ASSERT_EQ(messages.texts.size(), 1u);
    // A missing source is caught before any task starts: the message names the lost path and the
    // row keeps its generate button.
    EXPECT_EQ(messages.texts[0], QString::fromStdString(gone + "丢失，无法生成目标文件"));
    EXPECT_TRUE(Shown(rows[0], "generateBtn"));

    Button(rows[1], "generateBtn")->click();
    ASSERT_TRUE(WaitFor([&] { return Status(rows[1]) == "编码出错"; }, 30000));
    QLabel* status = Label(rows[1], "statusLabel");
    // A failed encode colours the status label red and puts the reason in its tooltip; resume is
    // offered to try again.
    EXPECT_TRUE(status->styleSheet().contains("#e60000")) << status->styleSheet().toStdString();
    EXPECT_FALSE(status->toolTip().isEmpty()) << "the reason is shown on the label";
    EXPECT_TRUE(Shown(rows[1], "resumeBtn"));
}

TEST_F(HistoryPageTest, ClearingALongListRemovesEveryRecordWithOrWithoutARowAndKeepsTheFiles) {
    std::vector<std::string> files;
    // 40 records are more than fit in sight, so rows are made only for those shown.
    for (int i = 0; i < 40; ++i) {
        files.push_back(TestDir() + "/take" + std::to_string(i) + ".mp4");
        WriteText(files.back(), "recorded");
        AddRecording(files.back());
    }
    auto window = OpenHistoryPage();
    const size_t rows = Rows(*window, "recordListView").size();
    EXPECT_LT(rows, files.size()) << "rows are made for what is in sight";
    EXPECT_GT(rows, 3u);
    QScrollBar* bar = window->FindControl<QScrollArea>("recordListView")->verticalScrollBar();
    // The scroll range exists only after layout, so it is awaited before scrolling to the end.
    ASSERT_TRUE(WaitFor([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    EXPECT_TRUE(WaitFor([&] { return Rows(*window, "recordListView").size() > rows; }))
        << "scrolling to the end brings more rows";
    EXPECT_EQ(Label(Rows(*window, "recordListView").back(), "fileNameLabel")->toolTip(),  // its whole name
              QStringLiteral("录制文件名：take%1.mp4").arg(40 - int(Rows(*window, "recordListView").size())));

    MessageRecorder no(kMessageNo);
    window->FindControl<QAbstractButton>("clearAllRecordBtn")->click();
    // Answered No, the question is asked once and every record stays.
    EXPECT_EQ(no.texts, std::vector<QString>{"是否清除所有记录？"});
    EXPECT_EQ(DataStore::instance().recordHistory().items().size(), files.size());

    no.answer = kMessageYes;
    window->FindControl<QAbstractButton>("clearAllRecordBtn")->click();
    EXPECT_TRUE(Rows(*window, "recordListView").empty());
    EXPECT_TRUE(DataStore::instance().recordHistory().items().empty());
    // Reading the history file afresh proves the clear was saved and not only applied in memory.
    RecordHistory reread(DataStore::instance().recordHistory().filePath());
    EXPECT_TRUE(reread.items().empty());
    // The cleared records' files all remain on disk.
    for (const std::string& file : files) EXPECT_TRUE(fs::exists(file));
}

TEST_F(HistoryPageTest, EditOpensTheEditorOnTheProjectOrNamesTheMissingClip) {
    const std::string clip = MakeClip("lesson.mp4");
    const int id = AddProject(clip, 1000)->Id;
    const std::string gone = MakeClip("gone.mp4");
    AddProject(gone, 1000);
    fs::remove(gone);
    auto window = OpenHistoryPage();
    window->FindControl<QAbstractButton>("editFileOption")->click();
    std::vector<QWidget*> rows = Rows(*window, "editListView");
    ASSERT_EQ(rows.size(), 2u);

    MessageRecorder messages;
    Button(rows[0], "editBtn")->click();
    // The missing clip is named, no editor opens and the main window stays shown.
    EXPECT_EQ(messages.texts, std::vector<QString>{QString::fromStdString(gone + "丢失，无法编辑")});
    EXPECT_EQ(CMediaEditorWnd::Current(), nullptr);
    EXPECT_TRUE(window->isVisible());

    Button(rows[1], "editBtn")->click();
    CMediaEditorWnd* editor = CMediaEditorWnd::Current();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->project()->Id, id);
    EXPECT_TRUE(editor->isVisible());
    // Opening the editor hides the main window; closing the editor with Close(0) brings the main
    // window back.
    EXPECT_FALSE(window->isVisible()) << "the editor stands alone while it is open";
    editor->Close(0);
    EXPECT_TRUE(WaitFor([&] { return window->isVisible() && !CMediaEditorWnd::Current(); }));
}

TEST(HistoryRowFactsTest, DurationsSizesAndTheFactsLine) {
    struct DurationCase { int64_t ms; const char* text; };
    // The cases expect rounding to the nearest second: 499 ms gives 0:00, 500 ms 0:01 and 59600 ms
    // 1:00, with hours shown only from an hour on, so 3723000 ms is 1:02:03 while 3599499 ms stays
    // 59:59.
    for (const DurationCase& c : {DurationCase{0, "0:00"}, {499, "0:00"}, {500, "0:01"}, {59600, "1:00"},
                                  {65000, "1:05"}, {3599499, "59:59"}, {3723000, "1:02:03"}})
        EXPECT_EQ(DurationText(c.ms), c.text) << c.ms;
    struct SizeCase { int64_t bytes; const char* text; };
    // Sizes below 1024 stay in bytes; the cases keep one decimal below 10 of a unit and none from
    // 10 on: 12588 bytes is about 12.3 KB, shown as 12 KB, 3565158 bytes is 3.4 MB and 1288490189
    // bytes is 1.2 GB.
    for (const SizeCase& c : {SizeCase{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {12 * 1024 + 300, "12 KB"},
                              {3565158, "3.4 MB"}, {15 * 1048576LL, "15 MB"}, {1288490189LL, "1.2 GB"}})
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    struct FactsCase { RowFacts facts; const char* text; };
    // An unknown duration, nullopt or -1, leaves only the size. With the first flag set and the
    // second clear, the size gives way to the lost-file text; with both clear, it gives way to the
    // not-generated text.
    for (const FactsCase& c : {FactsCase{{65000, true, true, 3565158}, "时长 1:05 · 3.4 MB"},
                               {{std::nullopt, true, true, 2048}, "2.0 KB"},  // duration not read yet
                               {{-1, true, true, 2048}, "2.0 KB"},            // no media
                               {{45000, false, false, 0}, "时长 0:45 · 未生成"},
                               {{30000, true, false, 0}, "时长 0:30 · 文件已丢失"}})
        EXPECT_EQ(FactsText(c.facts), c.text) << c.text;
}

// Each row says what it is, how long and how big: recordings by their file's name, projects
// by theirs (drafts told apart by name and date), the duration read once in the background
// and known at once when the row is bound again.
TEST_F(HistoryPageTest, RowsNameTheirKindAndTellDurationAndSize) {
    // The generated project is saved as complete but has no output file, so its facts must say the
    // file is lost.
    const std::string clip = MakeClip("lesson.mp4", 2);
    AddRecording(clip);
    EditItem* draft = AddProject(clip, 1500);
    EditItem* generated = AddProject(clip, 2000);
    generated->EditComplete = 1;
    generated->Save();  // its video was never written, or was deleted since
    auto window = OpenHistoryPage();

    QWidget* recording = Rows(*window, "recordListView").at(0);
    EXPECT_EQ(Label(recording, "fileNameLabel")->text(), "录制文件名：lesson.mp4");
    // The expected size is formatted with the same SizeText the row uses.
    const QString size = QString::fromStdString(SizeText(int64_t(fs::file_size(clip))));
    // The duration is read in the background, hence the wait.
    ASSERT_TRUE(WaitFor([&] { return Label(recording, "factsLabel")->text() == "时长 0:02 · " + size; }, 10000))
        << Label(recording, "factsLabel")->text().toStdString();
    window->FindControl<QAbstractButton>("settingTab")->click();
    window->FindControl<QAbstractButton>("editTab")->click();
    // Back on the page, the rebound row shows the duration at once from the cache, with no wait.
    EXPECT_EQ(Label(Rows(*window, "recordListView").at(0), "factsLabel")->text(), "时长 0:02 · " + size)
        << "read once, known at once afterwards";

    window->FindControl<QAbstractButton>("editFileOption")->click();
    std::vector<QWidget*> projects = Rows(*window, "editListView");
    ASSERT_EQ(projects.size(), 2u);
    // Names are fitted only after layout, so events are pumped before they are read.
    Pump();  // laid out: the names are fitted to their room
    for (QWidget* row : projects)
        EXPECT_FALSE(Label(row, "fileNameLabel")->text().contains("录制")) << "a project is no recording";
    // projects[1] is the draft and projects[0] the generated project added after it.
    EXPECT_EQ(Label(projects[1], "fileNameLabel")->text(), QString::fromStdString("项目名称：" + draft->Name));
    EXPECT_EQ(Label(projects[1], "timeLabel")->text(), QString::fromStdString("编辑时间：" + draft->EditTime));
    EXPECT_EQ(Label(projects[1], "factsLabel")->text(), "时长 0:02 · 未生成");
    EXPECT_EQ(Label(projects[0], "factsLabel")->text(), "时长 0:02 · 文件已丢失");
    EXPECT_NE(Label(projects[0], "fileNameLabel")->text(), Label(projects[1], "fileNameLabel")->text());
}

// A name longer than its room is cut in the middle, as far as the row needs and no
// further: the same row in a wide window shows it whole.
TEST_F(HistoryPageTest, ALongNameIsCutInTheMiddleOnlyAsFarAsTheRowNeeds) {
    const std::string name = "录屏2026-12-13 09_40_12 第三单元 分数的加减法 课堂演示 完整版_24.mp4";
    fs::copy_file(MakeClip("clip.mp4"), TestDir() + "/" + name);
    AddRecording(TestDir() + "/" + name);
    auto window = OpenHistoryPage();
    // At 800 px wide the full name cannot fit.
    window->resize(800, 600);
    QWidget* row = Rows(*window, "recordListView").at(0);
    auto* label = Label(row, "fileNameLabel");
    const QString whole = QString::fromStdString("录制文件名：" + name);
    // The name is cut once the row is laid out, so the change is awaited.
    ASSERT_TRUE(WaitFor([&] { return label->text() != whole; }));
    EXPECT_TRUE(label->text().startsWith("录制文件名：录屏2026")) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith("_24.mp4")) << label->text().toStdString();
    // U+2026 is the ellipsis put where the middle of the name was cut.
    EXPECT_TRUE(label->text().contains(QChar(0x2026)));
    EXPECT_EQ(label->toolTip(), whole);
    // The cut name takes the room there is: what is left beside it is less than one more
    // character would need.
    const int spare = Button(row, "uploadBtn")->mapTo(row, QPoint()).x() -
                      Button(row, "openDirBtn")->mapTo(row, QPoint(Button(row, "openDirBtn")->width(), 0)).x();
    EXPECT_LT(spare, 40) << "the name leaves room unused";

    // Widened to 1600 px, the same label shows the name whole again.
    window->resize(1600, 600);
    EXPECT_TRUE(WaitFor([&] { return label->text() == whole; })) << label->text().toStdString();
}

TEST_F(HistoryPageTest, EmptyListsSayHowToBeginAndTheNewRecordingIsMarked) {
    auto window = OpenHistoryPage();
    auto* recordsEmpty = window->FindControl<QLabel>("recordEmptyLabel");
    auto* projectsEmpty = window->FindControl<QLabel>("editEmptyLabel");
    EXPECT_TRUE(recordsEmpty->isVisible());
    EXPECT_TRUE(recordsEmpty->text().contains("录制屏幕"));
    // With no records, clearing is disabled.
    EXPECT_FALSE(window->FindControl<QAbstractButton>("clearAllRecordBtn")->isEnabled());
    window->FindControl<QAbstractButton>("editFileOption")->click();
    EXPECT_TRUE(projectsEmpty->isVisible());
    EXPECT_TRUE(projectsEmpty->text().contains("编辑本地文件"));
    window->FindControl<QAbstractButton>("recordFileOption")->click();

    // A recording finishes: its row comes, marked, and the text goes.
    AddRecording(MakeClip("first.mp4"));
    const int id = DataStore::instance().recordHistory().items()[0].ID;
    // The new record's id goes as the broadcast's pointer payload, widened through intptr_t.
    BroadcastCenter::instance().Send(RecordHistoryChanged, reinterpret_cast<void*>(intptr_t{id}));
    ASSERT_TRUE(WaitFor([&] { return Rows(*window, "recordListView").size() == 1; }));
    QWidget* row = Rows(*window, "recordListView")[0];
    EXPECT_FALSE(recordsEmpty->isVisible());
    // The row added by the broadcast carries the fresh mark.
    EXPECT_TRUE(row->property("fresh").toBool());
    // Once seen, leaving the page drops the mark.
    window->FindControl<QAbstractButton>("settingTab")->click();
    window->FindControl<QAbstractButton>("editTab")->click();
    EXPECT_FALSE(Rows(*window, "recordListView")[0]->property("fresh").toBool());

    MessageRecorder yes(kMessageYes);
    Button(Rows(*window, "recordListView")[0], "deleteItemBtn")->click();
    EXPECT_TRUE(Rows(*window, "recordListView").empty());
    EXPECT_TRUE(recordsEmpty->isVisible()) << "the list says again how to begin";
}

// Uploading or resuming an upload while logged out leads to the login window; after the
// login the upload goes on, and a refused login leaves the row as it was.
TEST_F(HistoryPageTest, UploadingWhileLoggedOutLeadsToTheLoginAndGoesOn) {
    server.addAccount("teacher@school.edu", "chalk-42", 7, "王老师");
    SetDefaultPlatformEndpoint(server.endpoint());
    const std::string recording = WriteBytes("recording.mp4", 200000);
    AddRecording(recording);
    // An upload that was paused when the program ended, a quarter done.
    WriteText(GetSettingDir() + "/UploadHistory.xml",
              "<Root><LastId>1</LastId><Items><Item><ID>1</ID><FilePath>" + recording +
                  "</FilePath></Item></Items></Root>");
    // 50000 of 200000 bytes makes the quarter, and the row opens paused.
    WriteText(GetSettingDir() + "/UploadTask1.xml",
              "<TaskInfo><UploadID>5</UploadID><UploadUrl>http://127.0.0.1:9/u?</UploadUrl>"
              "<FileSize>200000</FileSize><UploadedSize>50000</UploadedSize><Status>2</Status>"
              "</TaskInfo>");
    auto window = OpenHistoryPage();
    QWidget* row = Rows(*window, "recordListView").at(0);
    ASSERT_EQ(Status(row), "暂停上传");

    // Declined: nothing changes, and the upload does not fail.
    {
        MessageRecorder cancel(kMessageCancel);
        // Answered Cancel, the login prompt appears once and the paused upload is left as it was,
        // not failed.
        Button(row, "resumeBtn")->click();
        EXPECT_EQ(cancel.texts, std::vector<QString>{"请先登录"});
    }
    Pump(300);
    EXPECT_EQ(Status(row), "暂停上传");

    // Accepted: the login window opens over the main window; the teacher logs in.
    bool loginShown = false;
    // Armed before the click, this timer runs while the click is still inside the message and
    // login windows. It finds the visible login window among the top-level widgets, fills it and
    // logs in.
    QTimer::singleShot(200, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* login = qobject_cast<CLoginWnd*>(top);
            if (!login || !login->isVisible()) continue;
            loginShown = true;
            login->FindControl<QLineEdit>("accountEdit")->setText("teacher@school.edu");
            login->FindControl<QLineEdit>("pwdEdit")->setText("chalk-42");
            login->FindControl<QAbstractButton>("loginBtn")->click();
        }
    });
    MessageRecorder ok(kMessageOk);
    Button(row, "resumeBtn")->click();
    // The checks right after the click rely on the click returning only once the login window has
    // closed.
    EXPECT_TRUE(loginShown);
    EXPECT_EQ(ok.texts, std::vector<QString>{"请先登录"});
    EXPECT_FALSE(GetLoginInfo().token().empty());
    // After the login the resumed upload runs; either progress or completion is accepted, but not
    // failure.
    EXPECT_TRUE(WaitFor([&] { return Status(row) == "上传完成" || Status(row) == "上传进度"; }, 20000))
        << Status(row).toStdString();
    EXPECT_NE(Status(row), "上传失败");
}

// A duration is read once per file; a file replaced under the same name is read again.
TEST_F(HistoryPageTest, DurationsAreKeptForTheFileTheyWereReadFrom) {
    const std::string path = MakeClip("take.mp4", 1);
    QObject context;
    // Starts one background read and waits for its callback; -2 marks "no answer yet", apart from
    // -1 for a file with no media.
    auto read = [&](const FileStat& stat) {
        int64_t durationMs = -2;
        RequestDurationMs(&context, path, stat, [&](int64_t value) { durationMs = value; });
        EXPECT_TRUE(WaitFor([&] { return durationMs != -2; }, 10000));
        return durationMs;
    };
    const FileStat first = StatFile(path);
    ASSERT_TRUE(first.exists);
    // Nothing is cached before the first read.
    EXPECT_FALSE(CachedDurationMs(path, first));
    EXPECT_NEAR(double(read(first)), 1000.0, 100.0);
    // The result of the read is now cached for this exact file state.
    EXPECT_NEAR(double(CachedDurationMs(path, first).value_or(-1)), 1000.0, 100.0);

    // A three-second clip replaces the file under the same path, so the new stat must miss the
    // cache.
    fs::rename(MakeClip("longer.mp4", 3), path);
    const FileStat second = StatFile(path);
    EXPECT_FALSE(CachedDurationMs(path, second)) << "another file under the same name";
    EXPECT_NEAR(double(read(second)), 3000.0, 100.0);

    WriteText(path, "not a video");
    // A file that is not a video reads as -1.
    EXPECT_EQ(read(StatFile(path)), -1);
    EXPECT_FALSE(StatFile(TestDir() + "/missing.mp4").exists);
}
