// Uploads that ride out a platform in trouble: answers of HTTP 5xx or 429, refused
// connections. The retry schedule runs on a shortened second (kOutageUnit) so that an outage
// of "8 seconds" passes in a fraction of one.
#include "app/Folders.h"
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "net/PostConnection.h"
#include "net/RetrySchedule.h"
#include "net/UploadManager.h"
#include "net/UploadTask.h"
#include "tests/net/NetTestUtil.h"
#include "tests/support/TestEnv.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kOutageUnit = 50ms;

// What a task says about its waits for the network.
class RetryWatcher : public UploadRetryListener {
public:
    void onRetryWaiting(int attempt, int64_t waitMs) override {
        std::lock_guard lock(mutex_);
        attempts_.push_back(attempt);
        waitsMs_.push_back(waitMs);
        changed_.notify_all();
    }
    void onRetryEnded() override {
        std::lock_guard lock(mutex_);
        ++ended_;
        changed_.notify_all();
    }
    bool waitForAttempts(size_t count, int timeoutMs = 20000) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return attempts_.size() >= count; });
    }
    std::vector<int> attempts() const {
        std::lock_guard lock(mutex_);
        return attempts_;
    }
    std::vector<int64_t> waitsMs() const {
        std::lock_guard lock(mutex_);
        return waitsMs_;
    }
    int ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    mutable std::mutex mutex_;  // protects the three fields below
    std::condition_variable changed_;
    std::vector<int> attempts_;
    std::vector<int64_t> waitsMs_;
    int ended_ = 0;
};

// An upload started with both watchers listening; the retry watcher leaves with it.
struct WatchedUpload {
    explicit WatchedUpload(const std::string& path) : task(GetUploadManager().getOrCreateTask(path)) {
        task->addStatusChangedListener(&watcher);
        task->addRetryListener(&retries);
        task->execute(1);
    }
    ~WatchedUpload() { task->removeRetryListener(&retries); }
    WatchedUpload(const WatchedUpload&) = delete;
    WatchedUpload& operator=(const WatchedUpload&) = delete;

    UploadTask* task;
    TaskWatcher watcher;
    RetryWatcher retries;
};

class UploadOutage : public ::testing::Test {
protected:
    void SetUp() override {
        GetLoginInfo().setCredentials(kTestAccount, kTestPassword, 0, 0);
        ASSERT_EQ(GetLoginInfo().login(), kPlatformSuccess);
        SetUploadRetryUnit(kOutageUnit);
    }
    void TearDown() override { SetUploadRetryUnit(kTestRetryUnit); }

    LocalPlatform platform;
    PlatformServer& server = platform.server;
};

struct OutageCase {
    const char* name;
    int httpStatus;  // 0: connections refused
};

class UploadOutageKinds : public UploadOutage, public ::testing::WithParamInterface<OutageCase> {};

std::vector<int> OneToN(size_t n) {
    std::vector<int> numbers;
    for (size_t i = 1; i <= n; ++i) numbers.push_back(static_cast<int>(i));
    return numbers;
}

}  // namespace

TEST(RetrySchedule, WaitsGrowToThirtySecondsWithJitterAndEndAfterTenMinutes) {
    using std::chrono::milliseconds;
    const int nominalSeconds[] = {1, 2, 4, 8, 15, 30, 30, 30, 30};
    for (uint32_t seed : {1u, 2u, 3u}) {
        RetrySchedule schedule(1000ms, seed);
        for (int failures = 1; failures <= 9; ++failures) {
            auto wait = schedule.nextWait(failures, 0ms);
            ASSERT_TRUE(wait.has_value()) << failures;
            const int64_t nominal = nominalSeconds[failures - 1] * 1000;
            EXPECT_GE(wait->count(), nominal * 8 / 10) << failures;
            EXPECT_LE(wait->count(), nominal * 12 / 10) << failures;
        }
    }
    // The jitter differs between clients.
    RetrySchedule a(1000ms, 1), b(1000ms, 2);
    EXPECT_NE(a.nextWait(6, 0ms), b.nextWait(6, 0ms));

    // The budget: nothing after ten minutes, and the last wait ends right at them.
    RetrySchedule schedule(1000ms, 7);
    EXPECT_FALSE(schedule.nextWait(3, 600000ms).has_value());
    EXPECT_FALSE(schedule.nextWait(3, 700000ms).has_value());
    EXPECT_EQ(schedule.nextWait(9, 599600ms), milliseconds(400));

    // A whole outage: tries at 0 s and after each wait until the ten minutes are spent.
    milliseconds elapsed = 0ms;
    int tries = 1;
    int triesInFirstMinute = 1;
    while (auto wait = schedule.nextWait(tries, elapsed)) {
        elapsed += *wait;
        ++tries;
        if (elapsed <= 60000ms) ++triesInFirstMinute;
    }
    EXPECT_EQ(elapsed, 600000ms);
    EXPECT_GE(tries, 20);
    EXPECT_LE(tries, 30);
    EXPECT_LE(triesInFirstMinute, 8);  // 0, 1, 3, 7, 15, 30, 60 s, give or take the jitter
}

TEST(PostConnection, TellsPassingOutagesFromLastingFailures) {
    LocalPlatform platform;
    PlatformServer& server = platform.server;
    const std::string chunkUrl = server.baseUrl() + "/Upload/chunk.php?act=upload";
    const struct {
        const char* name;
        int outageStatus;  // answered by the server for the case; 0 none
        std::string url;
        bool completed;
        long httpStatus;
        bool transient;
    } cases[] = {
        {"answer", 0, chunkUrl, true, 200, false},
        {"HTTP 500", 500, chunkUrl, true, 500, true},
        {"HTTP 503", 503, chunkUrl, true, 503, true},
        {"HTTP 429", 429, chunkUrl, true, 429, true},
        {"HTTP 404", 0, server.baseUrl() + "/nowhere", true, 404, false},
        {"refused", 0, "http://127.0.0.1:1/", false, 0, true},
        {"foreign protocol", 0, "file:///etc/passwd", false, 0, false},
    };
    PostConnection connection;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answerStatusFor(c.outageStatus, c.outageStatus ? 60000 : 0);
        std::string response;
        PostStatus status;
        EXPECT_EQ(connection.post(c.url, "x", 1, response, &status), c.completed);
        EXPECT_EQ(status.httpStatus, c.httpStatus);
        EXPECT_EQ(status.transient, c.transient);
    }
    // API calls see a platform answering 5xx as one that cannot be reached.
    server.answerStatusFor(502, 60000);
    Json::Value result;
    EXPECT_EQ(CallPlatformApi("{}", result, server.endpoint()), kPlatformNoConnection);
}

// An outage of "8 s" in the middle of an upload: the task waits 1, 2, 4 ... units between
// single tries and finishes by itself with the platform holding the same bytes.
TEST_P(UploadOutageKinds, UploadRidesOutAnEightSecondOutage) {
    const OutageCase& outage = GetParam();
    const std::string path = MakeTestFile("outage.mp4", 60 * kChunk + 300, 11);
    server.setChunkDelayMs(3);
    WatchedUpload upload(path);
    UploadTask* task = upload.task;
    TaskWatcher& watcher = upload.watcher;
    RetryWatcher& retries = upload.retries;
    ASSERT_TRUE(WaitUntil([&] { return AcceptedChunks(server) >= 4; }));
    const int outageMs = static_cast<int>(8 * kOutageUnit.count());
    if (outage.httpStatus) server.answerStatusFor(outage.httpStatus, outageMs);
    else server.refuseConnectionsFor(outageMs);

    ASSERT_TRUE(watcher.waitFor("completed", 60000)) << watcher.failure();
    for (const std::string& event : watcher.events()) EXPECT_NE(event, "failed");
    EXPECT_TRUE(server.storedFile(501) == ReadWholeFile(path));

    // Tries numbered 1, 2, 3 ..., each after its wait, and the outage declared over.
    const std::vector<int> attempts = retries.attempts();
    ASSERT_GE(attempts.size(), 1u);
    EXPECT_EQ(attempts, OneToN(attempts.size()));
    EXPECT_GE(retries.ended(), 1);
    const int64_t nominalMs[] = {1, 2, 4, 8, 15, 30};
    const std::vector<int64_t> waits = retries.waitsMs();
    for (size_t i = 0; i < waits.size() && i < 6; ++i)
        EXPECT_GE(waits[i], nominalMs[i] * kOutageUnit.count() * 8 / 10) << i;
    // 8 units are over before the fifth try (at 1 + 2 + 4 + 8 units, less a fifth at most).
    EXPECT_LE(attempts.size(), 5u);
    if (outage.httpStatus) {
        // One request per wait: the failed ones are exactly as many as the waits.
        EXPECT_EQ(static_cast<size_t>(server.outageAnswers()), attempts.size());
    }
    std::printf("%s: %zu waits, %d requests answered with the outage\n", outage.name,
                attempts.size(), server.outageAnswers());
}

INSTANTIATE_TEST_SUITE_P(Outages, UploadOutageKinds,
                         ::testing::Values(OutageCase{"Http500", 500}, OutageCase{"Http503", 503},
                                           OutageCase{"Http429", 429},
                                           OutageCase{"ConnectionRefused", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A new upload whose application meets the outage waits too, and so does one whose platform
// cannot be reached at all, until its ten minutes are spent: then it fails as before.
TEST_F(UploadOutage, ApplicationWaitsAndAnUnreachablePlatformFailsAfterTheBudget) {
    const std::string path = MakeTestFile("apply.mp4", 3 * kChunk, 12);
    server.answerStatusFor(500, static_cast<int>(4 * kOutageUnit.count()));
    WatchedUpload upload(path);
    UploadTask* task = upload.task;
    TaskWatcher& watcher = upload.watcher;
    RetryWatcher& retries = upload.retries;
    ASSERT_TRUE(watcher.waitFor("completed", 60000)) << watcher.failure();
    EXPECT_GE(retries.attempts().size(), 1u);
    EXPECT_EQ(static_cast<size_t>(server.outageAnswers()), retries.attempts().size());
    EXPECT_TRUE(server.storedFile(501) == ReadWholeFile(path));

    // Nothing listens: the budget of 600 units runs out and the reason is the usual one.
    SetUploadRetryUnit(1ms);
    SetDefaultPlatformEndpoint("http://127.0.0.1:9/Api/index.php");
    UploadTask* unreachable = GetUploadManager().getOrCreateTask(MakeTestFile("offline.mp4", 1000));
    TaskWatcher unreachableWatcher;
    RetryWatcher unreachableRetries;
    unreachable->addStatusChangedListener(&unreachableWatcher);
    unreachable->addRetryListener(&unreachableRetries);
    unreachable->execute(1);
    ASSERT_TRUE(unreachableWatcher.waitFor("failed", 60000));
    unreachable->removeRetryListener(&unreachableRetries);
    EXPECT_EQ(unreachableWatcher.failure(), "上传失败：无法连接服务器");
    EXPECT_GE(unreachableRetries.attempts().size(), 20u);
    EXPECT_LE(unreachableRetries.attempts().size(), 30u);
    EXPECT_FALSE(unreachable->retryWait().has_value());
}

// Errors that no wait can mend fail at once, with their reason: a refused login on the
// token refresh.
TEST_F(UploadOutage, RefusedReloginFailsAtOnceWithoutWaiting) {
    const std::string path = MakeTestFile("refused.mp4", 1000, 13);
    server.expireTokens();
    GetLoginInfo().setCredentials(kTestAccount, "wrong", 0, 0);
    WatchedUpload upload(path);
    UploadTask* task = upload.task;
    TaskWatcher& watcher = upload.watcher;
    RetryWatcher& retries = upload.retries;
    ASSERT_TRUE(watcher.waitFor("failed"));
    EXPECT_EQ(watcher.failure(), "上传失败：token 无效");
    EXPECT_TRUE(retries.attempts().empty());
}

// A pause or a removal during a wait acts at once, not when the wait ends: here a wait
// lasts about a minute, and the task is paused (or stopped) long before.
TEST_F(UploadOutage, PauseAndRemovalCutAWaitShort) {
    SetUploadRetryUnit(60s);
    const std::string path = MakeTestFile("paused.mp4", 5 * kChunk, 14);
    server.answerStatusFor(500, 3600 * 1000);
    WatchedUpload upload(path);
    UploadTask* task = upload.task;
    TaskWatcher& watcher = upload.watcher;
    RetryWatcher& retries = upload.retries;
    ASSERT_TRUE(retries.waitForAttempts(1));
    ASSERT_TRUE(task->retryWait().has_value());
    EXPECT_EQ(task->retryWait()->attempt, 1);
    const int requests = server.outageAnswers();
    EXPECT_EQ(requests, 1);

    task->pause();
    ASSERT_TRUE(watcher.waitFor("paused", 20000)) << "the pause waited for the retry";
    EXPECT_EQ(task->status(), kTaskPaused);
    EXPECT_FALSE(task->retryWait().has_value());
    EXPECT_GE(retries.ended(), 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.outageAnswers(), requests) << "nothing goes out while paused";

    // Resumed after the outage, it applies and sends at once.
    server.answerStatusFor(0, 0);
    SetUploadRetryUnit(kOutageUnit);
    task->resume();
    ASSERT_TRUE(watcher.waitFor("completed")) << watcher.failure();
    EXPECT_TRUE(server.storedFile(501) == ReadWholeFile(path));

    // Removal during a wait.
    SetUploadRetryUnit(60s);
    server.answerStatusFor(500, 3600 * 1000);
    UploadTask* removed = GetUploadManager().getOrCreateTask(MakeTestFile("removed.mp4", 5 * kChunk, 15));
    TaskWatcher removedWatcher;
    RetryWatcher removedRetries;
    removed->addStatusChangedListener(&removedWatcher);
    removed->addRetryListener(&removedRetries);
    removed->execute(1);
    ASSERT_TRUE(removedRetries.waitForAttempts(1));
    const std::string taskFile = removed->taskFilePath();
    const int before = server.outageAnswers();
    GetUploadManager().removeTask(removed->id());
    ASSERT_TRUE(removedWatcher.waitFor("stopped", 20000)) << "the removal waited for the retry";
    removed->removeRetryListener(&removedRetries);
    EXPECT_EQ(server.outageAnswers(), before);
    EXPECT_FALSE(std::filesystem::exists(taskFile));
}
