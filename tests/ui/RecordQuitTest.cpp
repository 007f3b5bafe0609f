// Quitting while a recording runs asks first; on yes the recording is finished and listed.
// A failure the engine reports after the start reaches the user in a box, also while the
// main window is hidden.
#include "core/BroadcastCenter.h"
#include "core/EngineFailure.h"
#include "record/DSRecorder.h"
#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/RecordDriver.h"
#include "tests/ui/UiTestApp.h"
#include "ui/main/CMainWnd.h"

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
}
