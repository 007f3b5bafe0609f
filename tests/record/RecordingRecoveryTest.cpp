// A recording survives a crash or a power cut: the file on disk stays playable up to about
// its last second, and the next start recovers and lists it.
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

#include "media/FFmpegPtr.h"
#include "media/FFmpegReader.h"
#include "media/Mp4Fragments.h"
#include "record/DSRecorder.h"
#include "record/RecordingRecovery.h"
#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "store/RecordingJournal.h"
#include "tests/record/RecordTestUtil.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

// What ffmpeg complains about while decoding the whole file; empty when nothing.
std::string DecodeErrors(const std::string& path) {
    return CaptureShell("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
}

// The recording child, killed with SIGKILL when the object goes.
class RecordingProcess {
public:
    explicit RecordingProcess(const std::string& output) {
        const char* argv[] = {RECORD_CHILD, output.c_str(), nullptr};
        started_ = posix_spawn(&pid_, RECORD_CHILD, nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
    }
    ~RecordingProcess() { kill(); }
    bool started() const { return started_; }
    void kill() {
        if (!started_) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        started_ = false;
    }

private:
    pid_t pid_ = 0;
    bool started_ = false;
};

// The one journal entry of a recording in progress; waits for the child to write it.
JournalEntry WaitForJournalEntry() {
    for (int i = 0; i < 100; ++i) {
        std::vector<JournalEntry> entries = RecordingJournal::instance().entries();
        if (!entries.empty()) return entries.front();
        Sleep(50);
    }
    return {};
}

}  // namespace

TEST(RecordingRecoveryTest, KilledRecordingIsRecoveredAndListedAtTheNextStart) {
    QC_REQUIRE_DISPLAY();
    ShowOnScreen("drawbox=x=0:y=0:w=640:h=360:c=orange:t=fill");
    const std::string path = TestDir() + "/killed.mp4";
    RecordingProcess child(path);
    ASSERT_TRUE(child.started());
    const JournalEntry entry = WaitForJournalEntry();
    ASSERT_EQ(entry.finalPath, path);
    Sleep(5000);
    child.kill();
    ASSERT_TRUE(fs::exists(entry.tempPath));
    EXPECT_FALSE(fs::exists(path));

    const std::vector<std::string> recovered = RecoverInterruptedRecordings();
    ASSERT_EQ(recovered, std::vector<std::string>{path});
    EXPECT_EQ(RecoveryMessage(recovered), "上次录制意外中断，已恢复录制文件：\nkilled.mp4");
    EXPECT_FALSE(fs::exists(entry.tempPath));
    EXPECT_TRUE(RecordingJournal::instance().entries().empty());
    EXPECT_EQ(DecodeErrors(path), "");
    EXPECT_GE(StreamSeconds(path, "v:0"), 4.0);
    std::vector<RecordItem> history = DataStore::instance().recordHistory().items();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].FilePath, path);
}

// What a power cut leaves is a copy of the file as it was at that moment.
TEST(RecordingRecoveryTest, FileCopiedMidRecordingPlaysUpToTheLastSecond) {
    QC_REQUIRE_DISPLAY();
    const std::string path = TestDir() + "/running.mp4";
    auto* recorder = new DSRecorder(path, "", "");
    recorder->cropWidth = 640;
    recorder->cropHeight = 360;
    ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
    const std::string tempPath = RecordingJournal::instance().entries().at(0).tempPath;
    recorder->resume();
    Sleep(4000);
    const std::string copy = TestDir() + "/copy.mp4";
    fs::copy_file(tempPath, copy);
    recorder->stop();
    WaitForRecorders();

    ASSERT_TRUE(TrimToCompleteFragments(copy));
    EXPECT_EQ(DecodeErrors(copy), "");
    EXPECT_GE(StreamSeconds(copy, "v:0"), 3.0);
}

// A normally stopped recording is whole: seekable by us and by ffprobe.
TEST(RecordingRecoveryTest, StoppedRecordingIsSeekable) {
    QC_REQUIRE_DISPLAY();
    const std::string path = TestDir() + "/whole.mp4";
    auto* recorder = new DSRecorder(path, SineMicrophone(), "");
    recorder->cropWidth = 640;
    recorder->cropHeight = 360;
    RecordFor(recorder, 6000);
    const double seconds = StreamSeconds(path, "v:0");
    ASSERT_GT(seconds, 5.0);
    for (double share : {0.5, 0.9}) {
        const int64_t targetMs = static_cast<int64_t>(seconds * share * 1000);
        FFmpegReader reader(path, nullptr);
        ASSERT_TRUE(reader.open(true));
        FramePtr frame(reader.seekTo(targetMs));
        ASSERT_TRUE(frame) << share;
        // A picture is put at the position; sound cut to it keeps the time its frame began.
        if (frame->width > 0)
            EXPECT_EQ(frame->pts, targetMs) << share;
        else
            EXPECT_NEAR(frame->pts, targetMs, 30) << share;
        const std::string probed = CaptureShell(
            "ffprobe -v error -read_intervals " + std::to_string(targetMs / 1000.0) +
            "%+#1 -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '" + path + "'");
        ASSERT_FALSE(probed.empty()) << share;
        // ffprobe lands on the key frame before: at most one picture group (4 s) earlier.
        EXPECT_LE(std::stod(probed), targetMs / 1000.0 + 0.05) << share;
        EXPECT_GE(std::stod(probed), targetMs / 1000.0 - 4.1) << share;
    }
    EXPECT_EQ(DecodeErrors(path), "");
}
