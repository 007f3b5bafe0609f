// "退出" from the tray while a generation or an upload runs ends the program cleanly: a
// generation is asked about and cancelled, an upload is paused so that it resumes at the
// next start.
#include <QAction>
#include <filesystem>
#include <fstream>
#include <random>

#include "editor/EditTask.h"
#include "editor/EditTaskList.h"
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "net/PlatformAnswer.h"
#include "net/UploadManager.h"
#include "net/UploadTask.h"
#include "store/EditItem.h"
#include "tests/net/server/PlatformServer.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/HistoryTestSupport.h"
#include "tests/ui/UiTestApp.h"
#include "ui/toolkit/MenuWnd.h"

namespace {

// Fixture for quitting from the tray. Each test gets a new posting dispatcher, and TearDown drops
// it so that none outlives its test.
struct QuitWhileBusyTest : ::testing::Test {
    void SetUp() override {
        // The offscreen application has to exist before the dispatcher or any window is made.
        OffscreenApp();
        dispatcher = std::make_unique<PostingUiDispatcher>();
    }
    void TearDown() override { dispatcher.reset(); }

    // Opens the tray menu at an arbitrary point and triggers the entry whose object name is
    // "exit". Quitting can first go through a question and a cancellation or pause, so the helper
    // polls up to 30 s for the window to be gone instead of checking once.
    static void QuitFromTheTray(CMainWnd& window) {
        window.OnTrayRightClick(QPoint(10, 10));
        ASSERT_NE(window.trayMenu(), nullptr);
        for (QAction* action : window.trayMenu()->actions())
            if (action->objectName() == "exit") action->trigger();
        ASSERT_TRUE(WaitFor([&] { return !WindowImplBase::Exists(&window); }, 30000));
    }

    std::unique_ptr<PostingUiDispatcher> dispatcher;
};

}  // namespace

TEST_F(QuitWhileBusyTest, AGenerationIsAskedAboutAndCancelled) {
    // A long clip, so the generation is still running when the quit comes.
    EditItem* project = AddProject(MakeClip("long.mp4", 120), 120000);
    auto window = OpenHistoryPage();
    EditTask* task = EditTaskList::instance().createTask(*project, nullptr);
    task->execute(1);
    // Quits only once the task list reports the task as active; before that, there would be
    // nothing to ask about.
    ASSERT_TRUE(WaitFor([&] { return EditTaskList::instance().hasActiveTask(); }, 10000));

    // Every question is answered yes and its text recorded. The test expects exactly one question.
    MessageRecorder yes(kMessageYes);
    QuitFromTheTray(*window);
    EXPECT_EQ(yes.texts, std::vector<QString>{"正在生成视频，是否取消生成并退出？"});
    // After yes, the task list itself must have no active task left, not just the window closed.
    EXPECT_FALSE(EditTaskList::instance().hasActiveTask());
}

TEST_F(QuitWhileBusyTest, AnUploadIsPausedAndKeptForTheNextStart) {
    // A local platform server with one account. The login has to succeed before the row's upload
    // button can start anything.
    PlatformServer server{TestDir() + "/platform"};
    server.addAccount("teacher@school.edu", "chalk-42", 7, "王老师");
    SetDefaultPlatformEndpoint(server.endpoint());
    GetLoginInfo().setCredentials("teacher@school.edu", "chalk-42", 0, 0);
    ASSERT_EQ(GetLoginInfo().login(), kPlatformSuccess);
    const std::string recording = TestDir() + "/upload.mp4";
    {
        // 4 MiB of pseudo-random bytes from the fixed seed 3, so the file is the same on each run.
        // With the server's 15 ms per chunk, the upload is still running when the quit comes.
        std::string bytes(4 * 1024 * 1024, '\0');
        std::mt19937 random(3);
        for (char& byte : bytes) byte = char(random());
        std::ofstream(recording, std::ios::binary) << bytes;
    }
    AddRecording(recording);
    server.setChunkDelayMs(15);
    auto window = OpenHistoryPage();
    QWidget* row = Rows(*window, "recordListView").at(0);
    Button(row, "uploadBtn")->click();
    ASSERT_TRUE(WaitFor([&] { return GetUploadManager().hasRunningTask(); }, 20000));

    MessageRecorder answers(kMessageYes);
    QuitFromTheTray(*window);
    // Unlike a generation, a running upload is paused without a question.
    EXPECT_TRUE(answers.texts.empty()) << "an upload resumes later: nothing to ask";
    EXPECT_TRUE(WaitFor([] { return !GetUploadManager().hasRunningTask(); }, 10000));
    // After the quit, the manager still knows the task, and its task file on disk is what lets it
    // resume at the next start.
    UploadTask* task = GetUploadManager().findTask(recording);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(std::filesystem::exists(task->taskFilePath()));
}
