// Uploads that resume after a crash, a lost acknowledgement or a restart, against platforms
// that take repeated chunks and platforms that take only the offset they expect.
#include "app/Folders.h"
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "net/UploadManager.h"
#include "net/UploadTask.h"
#include "tests/net/NetTestUtil.h"
#include "tests/support/TestEnv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

namespace {

using ChunkOffsets = PlatformServer::ChunkOffsets;

std::string OffsetsName(const ::testing::TestParamInfo<ChunkOffsets>& info) {
    return info.param == ChunkOffsets::Expected ? "ExpectedOffsetOnly" : "RepeatsAccepted";
}

std::string ChunkUrlOf(const PlatformServer& server) {
    return server.baseUrl() + "/Upload/chunk.php?act=upload";
}

// The bytes [offset, offset + length) of a file.
std::string ReadRange(const std::string& path, int64_t offset, size_t length) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// How many chunk requests repeated an offset already sent before (from the server's log).
size_t RepeatedChunks(const PlatformServer& server) {
    std::set<int64_t> sent;
    size_t repeated = 0;
    for (const auto& chunk : server.chunkRequests())
        if (!sent.insert(chunk.offset).second) ++repeated;
    return repeated;
}

class UploadResume : public ::testing::Test {
protected:
    void SetUp() override {
        GetLoginInfo().setCredentials(kTestAccount, kTestPassword, 0, 0);
        ASSERT_EQ(GetLoginInfo().login(), kPlatformSuccess);
    }

    LocalPlatform platform;
    PlatformServer& server = platform.server;
};

class UploadResumeOffsets : public UploadResume,
                            public ::testing::WithParamInterface<ChunkOffsets> {
protected:
    void SetUp() override {
        UploadResume::SetUp();
        server.setChunkOffsets(GetParam());
    }
};

}  // namespace

// Uploader processes killed at random moments (during start-up and application, between
// chunks, mid-request, between the platform's acceptance and the task file's write), each
// restarted as the program would be: every upload finishes with the platform holding the
// same bytes, and a kill costs at most one chunk sent twice.
TEST_P(UploadResumeOffsets, KilledAtRandomMomentsAndRestartedFinishesByteIdentical) {
    constexpr int64_t kFileBytes = 50 * 1000 * 1000;
    constexpr int kKills = 22;
    const std::string path = MakeTestFile("lesson.mp4", kFileBytes, 5);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("random seed " + std::to_string(seed));
    // A millisecond per chunk keeps a busy machine's test thread ahead of the uploader, so
    // that the kills land all over the file rather than after its end.
    server.setChunkDelayMs(1);

    int kills = 0;
    for (int run = 0; kills < kKills && run < 3 * kKills; ++run) {
        const size_t sentBefore = server.chunkRequests().size();
        UploaderProcess uploader(server, path);
        ASSERT_TRUE(uploader.started());
        if (random() % 5 == 0) {
            // Anywhere from start-up through the application to the first chunks.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        } else {
            const size_t target = sentBefore + 1 + random() % 30;
            WaitUntil([&] { return server.chunkRequests().size() >= target || uploader.ended(); });
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
        }
        if (uploader.killNow()) ++kills;
        else ASSERT_EQ(uploader.wait(0), 0) << "an uploader ended by itself without finishing";
    }
    ASSERT_GE(kills, 20);

    UploaderProcess last(server, path);
    ASSERT_EQ(last.wait(120000), 0) << "the upload did not finish after " << kills << " kills";
    EXPECT_TRUE(ReadWholeFile(server.storedFilePath(501)) == ReadWholeFile(path))
        << "the platform's copy differs";
    const size_t repeated = RepeatedChunks(server);
    EXPECT_LE(repeated, static_cast<size_t>(kills));
    std::printf("%d kills, %zu chunk requests, %zu chunks sent twice\n", kills,
                server.chunkRequests().size(), repeated);
}

// A crash between the platform's acceptance and the task file's write leaves the file
// behind the platform; a platform may also hold less than we recorded. The resume starts
// where the platform stands, without sending a chunk twice.
TEST_P(UploadResumeOffsets, ResumeAfterARestartStartsWhereThePlatformStands) {
    const std::string path = MakeTestFile("behind.mp4", 6 * kChunk + 100, 3);
    const std::string original = ReadWholeFile(path);
    const struct {
        int64_t platformHolds;
        int64_t taskFileSays;
        int storedStatus;
    } cases[] = {
        {3 * kChunk, 2 * kChunk, kTaskRunning},  // killed before the write: one chunk behind
        {2 * kChunk, 3 * kChunk, kTaskRunning},  // the platform holds less than we think
        {4 * kChunk, 4 * kChunk, kTaskRunning},  // in step
        {3 * kChunk, 2 * kChunk, kTaskFailed},   // failed earlier, started again
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("platform " + std::to_string(c.platformHolds) + ", task file " +
                     std::to_string(c.taskFileSays) + ", status " + std::to_string(c.storedStatus));
        const std::string copy = TestDir() + "/behind" + std::to_string(++id) + ".mp4";
        std::filesystem::copy_file(path, copy);
        server.presetUpload(copy, static_cast<int64_t>(original.size()), c.platformHolds);
        const int uploadId = 500 + id;
        std::ofstream(server.storedFilePath(uploadId), std::ios::binary)
            << original.substr(0, static_cast<size_t>(c.platformHolds));
        WriteTaskFile(id, "<UploadID>" + std::to_string(uploadId) + "</UploadID><UploadUrl>" +
                              ChunkUrlOf(server) + "</UploadUrl><FileSize>" +
                              std::to_string(original.size()) + "</FileSize><UploadedSize>" +
                              std::to_string(c.taskFileSays) + "</UploadedSize><Status>" +
                              std::to_string(c.storedStatus) + "</Status>");
        const size_t sentBefore = server.chunkRequests().size();

        UploadTask task(id, copy);
        EXPECT_EQ(task.uploadedSize(), c.taskFileSays);
        TaskWatcher watcher;
        task.addStatusChangedListener(&watcher);
        // As the history page does: a paused task is resumed, a failed one started again.
        if (task.status() == kTaskPaused) task.resume();
        else task.execute(1);
        ASSERT_TRUE(watcher.waitFor("completed")) << watcher.failure();
        auto chunks = server.chunkRequests();
        ASSERT_GT(chunks.size(), sentBefore);
        EXPECT_EQ(chunks[sentBefore].offset, c.platformHolds);
        EXPECT_EQ(chunks.size() - sentBefore,
                  static_cast<size_t>((original.size() - c.platformHolds + kChunk - 1) / kChunk))
            << "every chunk once";
        EXPECT_TRUE(server.storedFile(uploadId) == original);
    }
}

// The platform stores a chunk but its answer is lost: the retry is refused by a platform
// that wants the next offset, and taken again by one that accepts repeats. Either way the
// task asks where the platform stands and carries on from there.
TEST_P(UploadResumeOffsets, LostAcknowledgementIsFollowedByThePlatformsOffset) {
    const std::string path = MakeTestFile("lost.mp4", 4 * kChunk, 4);
    server.loseChunkAnswerAt(kChunk);
    TaskWatcher watcher;
    UploadTask* task = GetUploadManager().getOrCreateTask(path);
    task->addStatusChangedListener(&watcher);
    task->execute(1);
    ASSERT_TRUE(watcher.waitFor("completed")) << watcher.failure();
    std::vector<int64_t> offsets;
    for (const auto& chunk : server.chunkRequests()) offsets.push_back(chunk.offset);
    EXPECT_EQ(offsets, (std::vector<int64_t>{0, kChunk, 2 * kChunk, 3 * kChunk}));
    EXPECT_EQ(Applications(server), 2u);  // the first, and the question after the refusal
    EXPECT_EQ(watcher.progress(), (std::vector<long long>{kChunk, 2 * kChunk, 3 * kChunk, 4 * kChunk}));
    EXPECT_TRUE(server.storedFile(501) == ReadWholeFile(path));
}

INSTANTIATE_TEST_SUITE_P(Platforms, UploadResumeOffsets,
                         ::testing::Values(ChunkOffsets::UpToStored, ChunkOffsets::Expected),
                         OffsetsName);

// A platform that names a resume point past 2 GiB (a long 1080p lesson) is followed there:
// sizes and offsets are 64-bit from the answer to the chunk's URL.
TEST_F(UploadResume, ResumesAtAnUpsizeBeyondTwoGibibytes) {
    constexpr int64_t kResumeAt = 3000000000LL;
    constexpr int64_t kTail = kChunk + 1000;
    const std::string path = TestDir() + "/long-lesson.mp4";
    const std::string tail = ReadWholeFile(MakeTestFile("tail.bin", kTail, 8));
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(kResumeAt);  // sparse: only the tail takes room on disk
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    }
    ASSERT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), kResumeAt + kTail);
    server.presetUpload(path, kResumeAt + kTail, kResumeAt);

    UploadTask* task = GetUploadManager().getOrCreateTask(path);
    TaskWatcher watcher;
    task->addStatusChangedListener(&watcher);
    task->execute(1);
    ASSERT_TRUE(watcher.waitFor("completed")) << watcher.failure();
    auto chunks = server.chunkRequests();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].offset, kResumeAt);
    EXPECT_EQ(chunks[1].offset, kResumeAt + kChunk);
    EXPECT_EQ(chunks[1].size, kResumeAt + kTail);
    EXPECT_EQ(watcher.progress(),
              (std::vector<long long>{kResumeAt, kResumeAt + kChunk, kResumeAt + kTail}));
    EXPECT_TRUE(ReadRange(server.storedFilePath(501), kResumeAt, kTail) == tail);
    EXPECT_TRUE(WaitUntil([&] { return ReadTaskFile(task->taskFilePath()).uploadedSize == kResumeAt + kTail; }));
}

// After a restart the task that was sending shows as paused with its last progress, and
// resuming it goes on from where the platform stands, with the application it made.
TEST_F(UploadResume, ProcessKilledMidUploadShowsPausedAndResumes) {
    std::string path = MakeTestFile("killed.mp4", 3 * 1024 * 1024 + 777, 9);
    server.setChunkDelayMs(25);  // leaves the test a second to kill the child mid-way
    {
        UploaderProcess uploader(server, path);
        ASSERT_TRUE(uploader.started());
        ASSERT_TRUE(WaitUntil([&] { return AcceptedChunks(server) >= 6; }));
        ASSERT_TRUE(uploader.killNow());
    }
    // The task file holds the last accepted chunk, or one a little before when the kill
    // came before its write reached the disk.
    TaskFile stored = ReadTaskFile(GetSettingDir() + "/UploadTask1.xml");
    EXPECT_EQ(stored.status, kTaskRunning);
    EXPECT_GT(stored.uploadedSize, 0);
    EXPECT_LT(stored.uploadedSize, stored.fileSize);
    EXPECT_EQ(stored.uploadedSize % kChunk, 0);
    const int64_t platformHolds = static_cast<int64_t>(AcceptedChunks(server)) * kChunk;
    const size_t sentBefore = server.chunkRequests().size();

    // "Restart": this process loads the history the killed one left.
    server.setChunkDelayMs(0);
    UploadTask* task = GetUploadManager().findTask(path);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->status(), kTaskPaused);
    EXPECT_EQ(task->uploadedSize(), stored.uploadedSize);
    TaskWatcher watcher;
    task->addStatusChangedListener(&watcher);
    task->resume();
    ASSERT_TRUE(watcher.waitFor("completed")) << watcher.failure();
    EXPECT_EQ(watcher.events().front(), "resumed");
    EXPECT_EQ(server.chunkRequests()[sentBefore].offset, platformHolds);
    EXPECT_EQ(task->uploadId(), 501);  // the same upload, asked where it stands
    EXPECT_EQ(Md5Of(server.storedFile(501)), Md5Of(ReadWholeFile(path)));
    EXPECT_TRUE(WaitUntil([&] { return ReadTaskFile(task->taskFilePath()).status == kTaskCompleted; }));
}
