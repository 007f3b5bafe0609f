/*
 * Tests the basic upload path against a local platform. Each test logs in, asks the UploadManager
 * for an UploadTask for a generated file, and attaches a TaskWatcher before calling execute so
 * that no status event is missed. The test then compares the server's logged API and chunk
 * requests, the stored bytes and the task and history files with what the task should have
 * produced. Covers chunking at several sizes, refused chunks, failed applications, missing files,
 * unreachable platforms, pause and resume, duplicate paths, stored statuses on load, and removal.
 */
#include "app/Folders.h"
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "net/UploadManager.h"
#include "net/UploadTask.h"
#include "store/XmlStore.h"
#include "tests/net/NetTestUtil.h"
#include "tests/support/TestEnv.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// A fresh fixture is built for every test, so each test gets its own LocalPlatform, and the first
// upload id it hands out is 501.
class Upload : public ::testing::Test {
protected:
    void SetUp() override {
        GetLoginInfo().setCredentials(kTestAccount, kTestPassword, 0, 0);
        ASSERT_EQ(GetLoginInfo().login(), kPlatformSuccess);
    }

    // Starts the task with the watcher and waits for its outcome.
    bool run(UploadTask* task, TaskWatcher& watcher, const char* outcome = "completed") {
        // The listener goes on before execute; attached afterwards, the "started" event could
        // already be gone.
        task->addStatusChangedListener(&watcher);
        task->execute(1);
        // The result is whatever waitFor reports, so false means the named outcome was not seen.
        return watcher.waitFor(outcome);
    }

    LocalPlatform platform;
    PlatformServer& server = platform.server;
};

// The parameter is the test file's size in bytes.
class UploadSizes : public Upload, public ::testing::WithParamInterface<int64_t> {};

}  // namespace

TEST_P(UploadSizes, SendsEveryChunkAndThePlatformHasTheSameBytes) {
    const int64_t size = GetParam();
    std::string path = MakeTestFile("lesson.mp4", size);
    UploadTask* task = GetUploadManager().getOrCreateTask(path);
    EXPECT_EQ(task->fileSize(), size);
    TaskWatcher watcher;
    ASSERT_TRUE(run(task, watcher)) << watcher.failure();

    // The application names the file as the platform expects.
    auto applications = server.apiRequests();
    // Only the second API request is the application checked below; the first is left unchecked
    // here.
    ASSERT_EQ(applications.size(), 2u);
    const Json::Value& data = applications[1].json["data"];
    EXPECT_EQ(applications[1].json["func"].asString(), "applyAddFileResource");
    EXPECT_EQ(applications[1].json["api"].asString(), "Video");
    EXPECT_EQ(data["file_name"].asString(), "lesson.mp4");
    EXPECT_EQ(data["file_path"].asString(), path);
    EXPECT_EQ(data["file_size"].asInt64(), size);
    EXPECT_EQ(data["token"].asString(), GetLoginInfo().token());
    EXPECT_NEAR(static_cast<double>(data["file_date"].asInt64()), static_cast<double>(time(nullptr)), 60);

    // Chunks of 64 KiB back to back, the last one the remainder, never an empty one.
    auto chunks = server.chunkRequests();
    // Ceiling division gives the chunk count. With 64 KiB chunks, 5 MiB + 12345 bytes is 80 full
    // chunks plus one of 12345 bytes, so 81.
    const size_t expectedChunks = static_cast<size_t>((size + kChunk - 1) / kChunk);
    ASSERT_EQ(chunks.size(), expectedChunks);
    std::string original = ReadWholeFile(path);
    for (size_t i = 0; i < chunks.size(); ++i) {
        int64_t offset = static_cast<int64_t>(i) * kChunk;
        // Only the last chunk is shorter. For kChunk + 1 bytes, the second chunk sits at offset
        // kChunk with length 1.
        int64_t length = std::min(kChunk, size - offset);
        EXPECT_TRUE(chunks[i].accepted) << i;
        EXPECT_EQ(chunks[i].clientPort, chunks[0].clientPort) << i;  // one kept connection
        // The len value carries a trailing "l", and the token is the MD5 of exactly the bytes of
        // that chunk.
        EXPECT_EQ(chunks[i].query,
                  "act=upload&id=501&len=" + std::to_string(length) + "l&offset=" +
                      std::to_string(offset) + "&size=" + std::to_string(size) +
                      "&token=" + Md5Of(original.substr(offset, length)))
            << i;
    }
    EXPECT_EQ(server.storedFile(501), original);

    std::vector<long long> expectedProgress;
    // Progress is cumulative and capped at the size, so a 1000-byte file reports the single value
    // 1000.
    for (size_t i = 1; i <= expectedChunks; ++i)
        expectedProgress.push_back(std::min<long long>(static_cast<long long>(i) * kChunk, size));
    EXPECT_EQ(watcher.progress(), expectedProgress);
    EXPECT_EQ(watcher.events().front(), "started");
    EXPECT_EQ(watcher.events().back(), "completed");

    // The task file is written right after the completion is announced.
    EXPECT_TRUE(WaitUntil([&] { return ReadTaskFile(task->taskFilePath()).status == kTaskCompleted; }));
    // This is read only after the poll above saw the completed status, so the other fields belong
    // to the final write.
    TaskFile file = ReadTaskFile(task->taskFilePath());
    EXPECT_EQ(file.uploadId, 501);
    EXPECT_EQ(file.uploadUrl, server.baseUrl() + "/Upload/chunk.php?act=upload");
    EXPECT_EQ(file.fileSize, size);
    EXPECT_EQ(file.uploadedSize, size);
    EXPECT_EQ(file.status, kTaskCompleted);
}

// Test names come out as, for example, "Bytes1000".
INSTANTIATE_TEST_SUITE_P(Sizes, UploadSizes,
                         ::testing::Values(3 * kChunk,                // exact multiple
                                           1000,                      // less than one chunk
                                           kChunk + 1,                // one byte over
                                           5 * 1024 * 1024 + 12345),  // several MB
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

TEST_F(Upload, ChunkRefusedThreeTimesFailsAndKeepsTheProgress) {
    std::string path = MakeTestFile("refused.mp4", 4 * kChunk);
    // The chunk at the third offset is refused three times, which uses up the task's tries for it.
    server.refuseChunkAt(2 * kChunk, 3);
    UploadTask* task = GetUploadManager().getOrCreateTask(path);
    TaskWatcher watcher;
    ASSERT_TRUE(run(task, watcher, "failed"));
    EXPECT_EQ(watcher.failure(), "上传失败");
    EXPECT_EQ(task->status(), kTaskFailed);
    EXPECT_EQ(task->uploadedSize(), 2 * kChunk);
    EXPECT_EQ(ReadTaskFile(task->taskFilePath()).uploadedSize, 2 * kChunk);
    auto chunks = server.chunkRequests();
    ASSERT_EQ(chunks.size(), 5u);  // two accepted, then three tries of the third
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(chunks[i].offset, 2 * kChunk);
    // Each refusal asked the platform where it stands; it stood at our offset.
    EXPECT_EQ(Applications(server), 4u);

    // Started again, it asks once more and continues where the platform stopped.
    task->removeStatusChangedListener(&watcher);
    TaskWatcher again;
    ASSERT_TRUE(run(task, again)) << again.failure();
    // Starting again costs one more application, and uploadId stays 501, so the same upload
    // carries on at the refused offset.
    EXPECT_EQ(Applications(server), 5u);
    EXPECT_EQ(task->uploadId(), 501);
    EXPECT_EQ(server.chunkRequests()[5].offset, 2 * kChunk);
    EXPECT_EQ(server.storedFile(501), ReadWholeFile(path));
}

TEST_F(Upload, ChunkRefusedTwiceIsAcceptedOnTheThirdTry) {
    std::string path = MakeTestFile("twice.mp4", 2 * kChunk);
    // With only two refusals, the third try succeeds: two accepted, two refused, then the retry,
    // giving four requests in all.
    server.refuseChunkAt(kChunk, 2);
    TaskWatcher watcher;
    ASSERT_TRUE(run(GetUploadManager().getOrCreateTask(path), watcher));
    EXPECT_EQ(server.chunkRequests().size(), 4u);
    EXPECT_EQ(server.storedFile(501), ReadWholeFile(path));
}

TEST_F(Upload, ApplicationOrFileFailures) {
    // The platform refuses the application (no valid token, and the re-login fails too).
    std::string path = MakeTestFile("refused-application.mp4", 1000);
    // Expired tokens plus a wrong password make both the application and the re-login fail.
    server.expireTokens();
    GetLoginInfo().setCredentials(kTestAccount, "wrong", 0, 0);
    UploadTask* refused = GetUploadManager().getOrCreateTask(path);
    TaskWatcher refusedWatcher;
    ASSERT_TRUE(run(refused, refusedWatcher, "failed"));
    EXPECT_EQ(refusedWatcher.failure(), "上传失败：token 无效");  // with the platform's reason
    // A refused application leaves the upload id at 0.
    EXPECT_EQ(refused->uploadId(), 0);

    // A file that does not exist cannot be mapped.
    GetLoginInfo().setCredentials(kTestAccount, kTestPassword, 0, 0);
    ASSERT_EQ(GetLoginInfo().login(), kPlatformSuccess);
    UploadTask* missing = GetUploadManager().getOrCreateTask(TestDir() + "/missing.mp4");
    TaskWatcher missingWatcher;
    ASSERT_TRUE(run(missing, missingWatcher, "failed"));
    EXPECT_EQ(missingWatcher.failure(), "打开文件失败");
    // Neither the refused application nor the missing file got as far as sending a chunk.
    EXPECT_TRUE(server.chunkRequests().empty());

    // No platform answers at all.
    SetDefaultPlatformEndpoint("http://127.0.0.1:9/Api/index.php");  // nothing listens there
    // This one needs the endpoint above, where nothing listens, so it must run after the good
    // login is restored.
    UploadTask* unreachable = GetUploadManager().getOrCreateTask(MakeTestFile("offline.mp4", 1000));
    TaskWatcher unreachableWatcher;
    ASSERT_TRUE(run(unreachable, unreachableWatcher, "failed"));
    EXPECT_EQ(unreachableWatcher.failure(), "上传失败：无法连接服务器");
}

TEST_F(Upload, PauseAndResumeContinueAtTheSameByte) {
    std::string path = MakeTestFile("paused.mp4", 40 * kChunk);
    // A delay of 5 ms per chunk keeps the upload running long enough for the pause to land
    // mid-file.
    server.setChunkDelayMs(5);
    UploadTask* task = GetUploadManager().getOrCreateTask(path);
    TaskWatcher watcher;
    task->addStatusChangedListener(&watcher);
    task->execute(1);
    ASSERT_TRUE(WaitUntil([&] { return AcceptedChunks(server) >= 3; }));
    task->pause();
    ASSERT_TRUE(watcher.waitFor("paused"));
    // The task file is saved explicitly before being read, so its status and size reflect the
    // pause.
    task->saveTaskFile();
    int64_t pausedAt = task->uploadedSize();
    TaskFile file = ReadTaskFile(task->taskFilePath());
    EXPECT_EQ(file.status, kTaskPaused);
    EXPECT_EQ(file.uploadedSize, pausedAt);
    size_t sent = server.chunkRequests().size();
    // 50 ms is enough for a chunk that slipped past the pause to show up in the server's log.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.chunkRequests().size(), sent);  // nothing goes out while paused

    server.setChunkDelayMs(0);
    task->resume();
    ASSERT_TRUE(watcher.waitFor("completed"));
    // The first chunk after the resume starts at the byte count recorded when the task paused.
    EXPECT_EQ(server.chunkRequests()[sent].offset, pausedAt);
    EXPECT_EQ(server.storedFile(501), ReadWholeFile(path));
}

TEST_F(Upload, SameFileTwiceFindsTheExistingTask) {
    std::string first = MakeTestFile("one.mp4", 100);
    std::string second = MakeTestFile("two.mp4", 100);
    UploadManager& manager = GetUploadManager();
    UploadTask* task = manager.getOrCreateTask(first);
    EXPECT_EQ(manager.getOrCreateTask(first), task);
    EXPECT_EQ(manager.findTask(first), task);
    // Lookup compares paths as strings, so an equivalent path spelled with "./" is not found.
    EXPECT_EQ(manager.findTask(TestDir() + "/./one.mp4"), nullptr);  // byte-for-byte paths
    // Ids are given out in creation order, starting at 1.
    EXPECT_EQ(manager.getOrCreateTask(second)->id(), 2);
    EXPECT_EQ(manager.lastId(), 2);
    EXPECT_EQ(ReadWholeFile(GetSettingDir() + "/UploadHistory.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<Root>\n"
              "    <LastId>2</LastId>\n"
              "    <Items>\n"
              "        <Item>\n"
              "            <ID>1</ID>\n"
              "            <FilePath>" + first + "</FilePath>\n"
              "        </Item>\n"
              "        <Item>\n"
              "            <ID>2</ID>\n"
              "            <FilePath>" + second + "</FilePath>\n"
              "        </Item>\n"
              "    </Items>\n"
              "</Root>\n");
    // A second manager reading the same history file recovers both tasks and lastId.
    UploadManager reloaded(GetSettingDir() + "/UploadHistory.xml");
    ASSERT_EQ(reloaded.tasks().size(), 2u);
    EXPECT_EQ(reloaded.findTask(first)->id(), 1);
    EXPECT_EQ(reloaded.lastId(), 2);
}

TEST_F(Upload, StoredStatusOnLoad) {
    std::string path = MakeTestFile("stored.mp4", 5000);
    const struct {
        const char* fields;
        int status;
    } cases[] = {
        {"<FileSize>5000</FileSize><UploadedSize>5000</UploadedSize><Status>1</Status>", kTaskCompleted},
        {"<FileSize>5000</FileSize><UploadedSize>5000</UploadedSize><Status>5</Status>", kTaskCompleted},
        {"<FileSize>5000</FileSize><UploadedSize>0</UploadedSize><Status>1</Status>", kTaskPaused},
        {"<FileSize>5000</FileSize><UploadedSize>0</UploadedSize><Status>4</Status>", kTaskCancelled},
        {"<FileSize>5000</FileSize><UploadedSize>0</UploadedSize><Status>5</Status>", kTaskFailed},
        {"<FileSize>5000</FileSize><UploadedSize>0</UploadedSize><Status>77</Status>", kTaskNotStarted},
    };
    // In these cases an uploaded size equal to the file size loads as completed whatever status
    // was stored, and status 77 loads as not started.
    int id = 10;
    for (const auto& c : cases) {
        // Ids 11 to 16 give each case its own task file.
        WriteTaskFile(++id, c.fields);
        EXPECT_EQ(UploadTask(id, path).status(), c.status) << c.fields;
    }
    // A large file's sizes are full 64-bit numbers.
    WriteTaskFile(50, "<UploadID>7</UploadID><FileSize>6000000000</FileSize>"
                      "<UploadedSize>5000000000</UploadedSize><Status>2</Status>");
    // 6000000000 is beyond the 32-bit range, so these fields must load as 64-bit.
    UploadTask large(50, path);
    EXPECT_EQ(large.fileSize(), 6000000000LL);
    EXPECT_EQ(large.uploadedSize(), 5000000000LL);
    EXPECT_EQ(large.uploadId(), 7);
}

TEST_F(Upload, RemovingATaskStopsItAndLeavesNoTaskFile) {
    std::string path = MakeTestFile("removed.mp4", 40 * kChunk);
    server.setChunkDelayMs(5);
    UploadManager& manager = GetUploadManager();
    UploadTask* task = manager.getOrCreateTask(path);
    TaskWatcher watcher;
    task->addStatusChangedListener(&watcher);
    task->execute(1);
    ASSERT_TRUE(WaitUntil([&] { return AcceptedChunks(server) >= 2; }));
    // The task is paused first, so the removal below meets it idle rather than mid-chunk.
    task->pause();
    ASSERT_TRUE(watcher.waitFor("paused"));
    std::string taskFile = task->taskFilePath();
    manager.removeTask(task->id());
    ASSERT_TRUE(watcher.waitFor("stopped"));
    // A removed task reports "stopped", ends as cancelled and is no longer found by path.
    EXPECT_EQ(task->status(), kTaskCancelled);
    EXPECT_EQ(manager.findTask(path), nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        return ReadWholeFile(GetSettingDir() + "/UploadHistory.xml").find("<Item>") ==
               std::string::npos;
    }));
    // The task file's absence is checked only once, after this short wait, rather than polled.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(taskFile));
    EXPECT_TRUE(watcher.events().back() == "stopped");
}
