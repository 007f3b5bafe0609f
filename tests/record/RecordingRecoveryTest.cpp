// A recording survives a crash or a power cut: the file on disk stays playable up to about
// its last second, and the next start recovers and lists it.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>

#include "media/FFmpegPtr.h"
#include "media/FFmpegReader.h"
#include "media/Mp4Fragments.h"
#include "media/Mp4Writer.h"
#include "platform/OutputFile.h"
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

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Two seconds of pictures in the writer's fragmented layout, as a crash leaves it.
void MakeFragmentedMp4(const std::string& path) {
    RunFfmpeg("-f lavfi -i testsrc2=d=2:s=320x240:r=25 -c:v libx264 -preset ultrafast "
              "-movflags +frag_keyframe+empty_moov+default_base_moof -frag_duration 500000 '" +
              path + "'");
}

// The usual temporary name with "-<number>" before its extension.
std::string NumberedTempName(const std::string& finalPath, int number) {
    const std::string usual = Mp4TempPath(finalPath);
    return usual.substr(0, usual.rfind('.')) + "-" + std::to_string(number) + ".mp4";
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

// A second program sharing the recordings' folder starts while the first still records: its
// recovery must leave the recording in progress alone, and recover it once its writer is gone.
TEST(RecordingRecoveryTest, RecordingOfALiveProcessIsLeftToIt) {
    QC_REQUIRE_DISPLAY();
    const std::string path = TestDir() + "/live.mp4";
    RecordingProcess child(path);
    ASSERT_TRUE(child.started());
    const JournalEntry entry = WaitForJournalEntry();
    ASSERT_EQ(entry.finalPath, path);
    Sleep(2000);

    EXPECT_TRUE(RecoverInterruptedRecordings().empty());
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(fs::exists(entry.tempPath));
    ASSERT_EQ(RecordingJournal::instance().entries().size(), 1u);
    // Still the file its writer writes: it keeps growing under the same name.
    const uintmax_t sizeAfterRecovery = fs::file_size(entry.tempPath);
    EXPECT_TRUE(WaitUntil([&] { return fs::file_size(entry.tempPath) > sizeAfterRecovery; }, 10000));

    child.kill();
    EXPECT_EQ(RecoverInterruptedRecordings(), std::vector<std::string>{path});
    EXPECT_TRUE(RecordingJournal::instance().entries().empty());
    EXPECT_EQ(DecodeErrors(path), "");
}

// The same within one process: a file is left exactly as it is while a writer has it open.
TEST(RecordingRecoveryTest, FileOpenInAWriterIsNeitherCutNorMoved) {
    const std::string path = TestDir() + "/open.mp4";
    const std::string source = TestDir() + "/source.mp4";
    MakeFragmentedMp4(source);
    // A fragment header whose data has not come yet: what recovery cuts off.
    const std::string bytes = ReadBytes(source) + std::string("\0\0\0\x20moof\0\0\0\0", 12);
    OutputFile writer;
    ASSERT_EQ(writer.create(Mp4TempPath(path)), 0);
    ASSERT_EQ(writer.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    ASSERT_TRUE(RecordingJournal::instance().add({path, Mp4TempPath(path), 0}));

    EXPECT_TRUE(RecoverInterruptedRecordings().empty());
    EXPECT_EQ(ReadBytes(Mp4TempPath(path)), bytes);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(RecordingJournal::instance().entries().size(), 1u);

    ASSERT_EQ(writer.close(), 0);
    // A kill while the stop was copying it into its regular form left the copy's start.
    const std::string copy = Mp4TempPath(path) + ".part";
    std::ofstream(copy) << "the first bytes of a regular copy";
    EXPECT_EQ(RecoverInterruptedRecordings(), std::vector<std::string>{path});
    EXPECT_EQ(fs::file_size(path), bytes.size() - 12);
    EXPECT_TRUE(RecordingJournal::instance().entries().empty());
    EXPECT_FALSE(fs::exists(copy));
}

// A recording on a USB stick that is not plugged in at the next start is recovered at a later
// one; a file that is gone from a folder that is there is forgotten.
TEST(RecordingRecoveryTest, EntryWhoseFolderIsMissingWaitsForALaterStart) {
    const std::string stick = TestDir() + "/stick";
    const std::string onStick = stick + "/lesson.mp4";
    const std::string gone = TestDir() + "/gone.mp4";
    RecordingJournal& journal = RecordingJournal::instance();
    ASSERT_TRUE(journal.add({onStick, Mp4TempPath(onStick), 0}));
    ASSERT_TRUE(journal.add({gone, Mp4TempPath(gone), 0}));

    EXPECT_TRUE(RecoverInterruptedRecordings().empty());
    std::vector<JournalEntry> left = journal.entries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].tempPath, Mp4TempPath(onStick));

    fs::create_directories(stick);
    MakeFragmentedMp4(Mp4TempPath(onStick));
    EXPECT_EQ(RecoverInterruptedRecordings(), std::vector<std::string>{onStick});
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(DecodeErrors(onStick), "");
}

// The journal is a file anyone can write: recovery touches only what the writer made, its
// own temporary names starting as an MP4, and forgets every other entry.
TEST(RecordingRecoveryTest, OnlyTheWritersOwnMp4FilesAreTouched) {
    enum class Content { kText, kMp4, kLinkToMp4 };
    struct Case {
        const char* what;
        std::string finalPath;
        std::string tempPath;
        Content content;
        bool recovered;
    };
    const std::string dir = TestDir();
    fs::create_directories(dir + "/sub");
    const std::vector<Case> cases = {
        {"text at the usual temporary name", dir + "/a.mp4", Mp4TempPath(dir + "/a.mp4"), Content::kText, false},
        {"text under its own name", dir + "/b.mp4", dir + "/notes.txt", Content::kText, false},
        {"MP4 under a name of its own", dir + "/c.mp4", dir + "/holiday.mp4", Content::kMp4, false},
        {"temporary name of another recording", dir + "/d.mp4", Mp4TempPath(dir + "/other.mp4"), Content::kMp4, false},
        {"temporary name in another folder", dir + "/e.mp4", Mp4TempPath(dir + "/sub/e.mp4"), Content::kMp4, false},
        {"number beyond the writer's tries", dir + "/f.mp4", NumberedTempName(dir + "/f.mp4", 100), Content::kMp4, false},
        {"link to an MP4 elsewhere", dir + "/g.mp4", Mp4TempPath(dir + "/g.mp4"), Content::kLinkToMp4, false},
        {"usual temporary name", dir + "/h.mp4", Mp4TempPath(dir + "/h.mp4"), Content::kMp4, true},
        {"numbered temporary name", dir + "/i.mp4", NumberedTempName(dir + "/i.mp4", 3), Content::kMp4, true},
    };
    const std::string linked = dir + "/sub/linked.mp4";
    MakeFragmentedMp4(linked);
    const std::string linkedBytes = ReadBytes(linked);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        switch (c.content) {
        case Content::kText: std::ofstream(c.tempPath) << "lesson plan\nnot a video\n"; break;
        case Content::kMp4: MakeFragmentedMp4(c.tempPath); break;
        case Content::kLinkToMp4: fs::create_symlink(linked, c.tempPath); break;
        }
        ASSERT_TRUE(RecordingJournal::instance().add({c.finalPath, c.tempPath, 0})) << c.what;
        if (c.recovered) expected.push_back(c.finalPath);
    }
    std::vector<std::string> bytesBefore;
    for (const Case& c : cases) bytesBefore.push_back(ReadBytes(c.tempPath));

    EXPECT_EQ(RecoverInterruptedRecordings(), expected);
    EXPECT_TRUE(RecordingJournal::instance().entries().empty());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (c.recovered) {
            EXPECT_FALSE(fs::exists(c.tempPath)) << c.what;
            EXPECT_EQ(DecodeErrors(c.finalPath), "") << c.what;
            continue;
        }
        EXPECT_FALSE(fs::exists(c.finalPath)) << c.what;
        EXPECT_EQ(ReadBytes(c.tempPath), bytesBefore[i]) << c.what;
    }
    EXPECT_TRUE(fs::is_symlink(cases[6].tempPath));
    EXPECT_EQ(ReadBytes(linked), linkedBytes);
}
