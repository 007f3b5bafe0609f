// A file replaced between a pause or a kill and the resume is never finished with the new
// bytes after the old ones: the task stops with "文件已更改，需要重新上传", and a fresh upload
// of the new file then gives the platform exactly its bytes.
#include "app/Folders.h"
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "net/UploadManager.h"
#include "net/UploadTask.h"
#include "tests/net/NetTestUtil.h"
#include "tests/support/TestEnv.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr const char* kChangedText = "文件已更改，需要重新上传";
constexpr int64_t kFileBytes = 12 * kChunk + 100;

// The identity elements of a task file for the file as it is, worked out here: the time
// from the file system, the MD5s of the first and last 64 KiB chunk by md5sum.
std::string IdentityFields(const std::string& path) {
    auto system = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
    const std::string bytes = ReadWholeFile(path);
    const int64_t size = static_cast<int64_t>(bytes.size());
    const int64_t last = (size - 1) / kChunk * kChunk;
    std::string digest = Md5Of(bytes.substr(0, static_cast<size_t>(std::min(kChunk, size))));
    if (last > 0) digest += Md5Of(bytes.substr(static_cast<size_t>(last)));
    return "<FileTime>" + std::to_string(ns) + "</FileTime><FileDigest>" + digest +
           "</FileDigest>";
}

// The same elements as a task file holds them.
std::string StoredIdentity(const TaskFile& file) {
    return "<FileTime>" + std::to_string(file.fileTime) + "</FileTime><FileDigest>" +
           file.fileDigest + "</FileDigest>";
}

// Writes other bytes (of newSize) over the file in place; its time moves on by 5 s, or is
// put back as it was, as a copy that keeps times would.
void ReplaceFile(const std::string& name, int64_t newSize, bool keepTime) {
    const std::string path = TestDir() + "/" + name;
    const auto before = std::filesystem::last_write_time(path);
    MakeTestFile(name, newSize, 99);
    std::filesystem::last_write_time(path, keepTime ? before : before + 5s);
}

struct ChangeCase {
    const char* name;
    int64_t newSize;
    bool keepTime;
};

const ChangeCase kChanges[] = {
    {"SameSizeOtherBytes", kFileBytes, false},
    {"SameSizeAndTimeOtherBytes", kFileBytes, true},
    {"Longer", kFileBytes + 3 * kChunk + 5, false},
    {"Shorter", kFileBytes - kChunk - 7, false},
};

class UploadChangedFile : public ::testing::TestWithParam<ChangeCase> {
protected:
    void SetUp() override {
        GetLoginInfo().setCredentials(kTestAccount, kTestPassword, 0, 0);
        ASSERT_EQ(GetLoginInfo().login(), kPlatformSuccess);
    }

    // What the page does when the user agrees: a fresh upload from the first byte. It must
    // apply anew, start at 0 and leave the platform with exactly the file's bytes.
    void expectFreshUploadCompletes(UploadTask* task, const std::string& path) {
        const size_t sent = server.chunkRequests().size();
        const size_t applications = Applications(server);
        TaskWatcher fresh;
        task->addStatusChangedListener(&fresh);
        ASSERT_TRUE(task->startAfresh());
        ASSERT_TRUE(fresh.waitFor("completed")) << fresh.failure();
        task->removeStatusChangedListener(&fresh);
        EXPECT_FALSE(task->needsFreshUpload());
        EXPECT_EQ(Applications(server), applications + 1);
        auto chunks = server.chunkRequests();
        ASSERT_GT(chunks.size(), sent);
        EXPECT_EQ(chunks[sent].offset, 0);
        const std::string bytes = ReadWholeFile(path);
        EXPECT_TRUE(server.storedFile(chunks.back().id) == bytes) << "the platform's copy differs";
        ASSERT_TRUE(WaitUntil([&] {
            return ReadTaskFile(task->taskFilePath()).status == kTaskCompleted;
        }));
        TaskFile file = ReadTaskFile(task->taskFilePath());
        EXPECT_EQ(file.fileSize, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(file.uploadedSize, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(StoredIdentity(file), IdentityFields(path));
    }

    LocalPlatform platform;
    PlatformServer& server = platform.server;
};

}  // namespace

// Paused half-way, the file replaced, resumed: nothing of the new file goes to the old
// upload.
TEST_P(UploadChangedFile, ReplacedDuringAPauseStopsAndStartsAfresh) {
    const ChangeCase& change = GetParam();
    const std::string path = MakeTestFile("lesson.mp4", kFileBytes, 21);
    server.setChunkDelayMs(5);
    UploadTask* task = GetUploadManager().getOrCreateTask(path);
    TaskWatcher watcher;
    task->addStatusChangedListener(&watcher);
    task->execute(1);
    ASSERT_TRUE(WaitUntil([&] { return AcceptedChunks(server) >= 3; }));
    task->pause();
    ASSERT_TRUE(watcher.waitFor("paused"));
    ASSERT_LT(task->uploadedSize(), kFileBytes);
    EXPECT_EQ(StoredIdentity(ReadTaskFile(task->taskFilePath())), IdentityFields(path))
        << "the task file names the file it is uploading";
    const size_t sent = server.chunkRequests().size();
    const size_t applications = Applications(server);

    ReplaceFile("lesson.mp4", change.newSize, change.keepTime);
    server.setChunkDelayMs(0);
    task->resume();
    ASSERT_TRUE(watcher.waitFor("failed"));
    task->removeStatusChangedListener(&watcher);
    EXPECT_EQ(watcher.failure(), kChangedText);
    EXPECT_EQ(task->failureText(), kChangedText);
    EXPECT_TRUE(task->needsFreshUpload());
    EXPECT_EQ(task->status(), kTaskFailed);
    EXPECT_EQ(server.chunkRequests().size(), sent) << "a chunk of the new file went out";
    EXPECT_EQ(Applications(server), applications);

    expectFreshUploadCompletes(task, path);
    // A platform that tells files by name, size and date gives the new one its own upload;
    // one that cannot (same size and time) is written over from the first byte.
    EXPECT_EQ(server.chunkRequests().back().id != 501, !change.keepTime);
}

INSTANTIATE_TEST_SUITE_P(Changes, UploadChangedFile, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// After a restart, from the task file: the identity it keeps finds a changed file; a task
// file of an older version (without identity) resumes as it did, and a longer file behind
// it is reported as changed, not as a file that cannot be opened.
TEST_F(UploadChangedFile, RestartedTaskChecksTheFileItsTaskFileNames) {
    const struct {
        const char* name;
        bool identityKept;
        int64_t newSize;  // 0: the file stays as it was
        bool changed;
    } cases[] = {
        {"identity kept, other bytes", true, kFileBytes, true},
        {"identity kept, same file", true, 0, false},
        {"older task file, longer file", false, kFileBytes + 2 * kChunk, true},
        {"older task file, same file", false, 0, false},
    };
    const std::string original = ReadWholeFile(MakeTestFile("original.mp4", kFileBytes, 22));
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "restart" + std::to_string(++id) + ".mp4";
        const std::string path = TestDir() + "/" + name;
        std::filesystem::copy_file(TestDir() + "/original.mp4", path);
        const int64_t holds = 3 * kChunk;
        const int uploadId = server.presetUpload(path, kFileBytes, holds);
        std::ofstream(server.storedFilePath(uploadId), std::ios::binary)
            << original.substr(0, static_cast<size_t>(holds));
        WriteTaskFile(id, "<UploadID>" + std::to_string(uploadId) + "</UploadID><UploadUrl>" +
                              server.baseUrl() + "/Upload/chunk.php?act=upload</UploadUrl>" +
                              "<FileSize>" + std::to_string(kFileBytes) + "</FileSize>" +
                              "<UploadedSize>" + std::to_string(holds) + "</UploadedSize>" +
                              "<Status>1</Status>" +
                              (c.identityKept ? IdentityFields(path) : std::string()));
        if (c.newSize) ReplaceFile(name, c.newSize, false);
        const size_t sent = server.chunkRequests().size();

        UploadTask task(id, path);
        ASSERT_EQ(task.status(), kTaskPaused);
        TaskWatcher watcher;
        task.addStatusChangedListener(&watcher);
        task.resume();
        if (!c.changed) {
            ASSERT_TRUE(watcher.waitFor("completed")) << watcher.failure();
            EXPECT_EQ(server.chunkRequests()[sent].offset, holds);
            EXPECT_TRUE(server.storedFile(uploadId) == original);
            // From now on the task file holds the file to what it is.
            ASSERT_TRUE(WaitUntil([&] {
                return ReadTaskFile(task.taskFilePath()).status == kTaskCompleted;
            }));
            EXPECT_EQ(StoredIdentity(ReadTaskFile(task.taskFilePath())), IdentityFields(path));
            continue;
        }
        ASSERT_TRUE(watcher.waitFor("failed"));
        task.removeStatusChangedListener(&watcher);
        EXPECT_EQ(watcher.failure(), kChangedText);
        EXPECT_EQ(server.chunkRequests().size(), sent);
        expectFreshUploadCompletes(&task, path);
    }
}

// The case as it happens: the program killed mid-upload, the file replaced by one of the
// same size, the program started again.
TEST_F(UploadChangedFile, KilledReplacedAndRestartedNeverMixesTheFiles) {
    const std::string path = MakeTestFile("killed.mp4", 2 * 1024 * 1024 + 333, 23);
    server.setChunkDelayMs(20);
    {
        UploaderProcess uploader(server, path);
        ASSERT_TRUE(uploader.started());
        ASSERT_TRUE(WaitUntil([&] { return AcceptedChunks(server) >= 6; }));
        ASSERT_TRUE(uploader.killNow());
    }
    server.setChunkDelayMs(0);
    // A chunk the killed process had in flight may still be counted: wait until none comes.
    size_t sent = server.chunkRequests().size();
    for (int quiet = 0; quiet < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const size_t now = server.chunkRequests().size();
        quiet = now == sent ? quiet + 1 : 0;
        sent = now;
    }
    ReplaceFile("killed.mp4", 2 * 1024 * 1024 + 333, false);
    {
        UploaderProcess again(server, path);
        EXPECT_EQ(again.wait(60000), 1) << "the restarted upload did not stop";
    }
    EXPECT_EQ(server.chunkRequests().size(), sent) << "a chunk of the new file went out";

    // This process now loads what the killed ones left, as the program's next start does.
    UploadTask* task = GetUploadManager().findTask(path);
    ASSERT_NE(task, nullptr);
    TaskWatcher watcher;
    task->addStatusChangedListener(&watcher);
    if (task->status() == kTaskPaused) task->resume();
    else task->execute(1);
    ASSERT_TRUE(watcher.waitFor("failed"));
    task->removeStatusChangedListener(&watcher);
    EXPECT_EQ(watcher.failure(), kChangedText);
    expectFreshUploadCompletes(task, path);
    EXPECT_NE(server.chunkRequests().back().id, 501);
}
