#pragma once
// Shared pieces of the network tests: a local platform with one account, test files, and
// a listener that waits for a task's outcome.
#include "core/AsynTask.h"
#include "tests/net/server/PlatformServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

constexpr const char* kTestAccount = "teacher@school.edu";
constexpr const char* kTestPassword = "s3cret-密码";
constexpr int kTestUserId = 42;
constexpr const char* kTestDisplayName = "王老师";

// The retry schedule's second in the network tests, unless a test sets another.
constexpr std::chrono::milliseconds kTestRetryUnit{1};

// A started PlatformServer with the test account, set as the program's default endpoint;
// uploads retry on kTestRetryUnit.
class LocalPlatform {
public:
    LocalPlatform();
    PlatformServer server;
};

// Writes `size` deterministic pseudo-random bytes to TestDir()/name; returns the path.
std::string MakeTestFile(const std::string& name, int64_t size, uint32_t seed = 1);
std::string ReadWholeFile(const std::string& path);
// MD5 of the bytes (lower-case hex), through the md5sum command: independent of our code.
std::string Md5Of(const std::string& bytes);

constexpr int64_t kChunk = 65536;

// The fields of an "UploadTask<id>.xml" as stored.
struct TaskFile {
    int uploadId = 0;
    std::string uploadUrl;
    int64_t fileSize = 0;
    int64_t uploadedSize = 0;
    int status = -1;
    int64_t fileTime = 0;    // 0 when absent
    std::string fileDigest;  // empty when absent
};
TaskFile ReadTaskFile(const std::string& path);
// Writes GetSettingDir()/UploadTask<id>.xml with these fields inside "TaskInfo".
void WriteTaskFile(int id, const std::string& fields);

// Polls the condition every 2 ms; false after the time-out.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// From the server's log: chunks accepted, applications made.
size_t AcceptedChunks(const PlatformServer& server);
size_t Applications(const PlatformServer& server);

// net_upload_child uploading one file in a process of its own, as the program would.
class UploaderProcess {
public:
    UploaderProcess(const PlatformServer& server, const std::string& file);
    ~UploaderProcess();
    UploaderProcess(const UploaderProcess&) = delete;
    UploaderProcess& operator=(const UploaderProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // True when the process has ended by itself.
    bool ended();
    // Power cut: SIGKILL at this very moment. True when it was still running.
    bool killNow();
    // Waits for the process to end by itself; its exit code, or -1 after the time-out.
    int wait(int timeoutMs);

private:
    int pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

// Records what a task reports and lets a test wait for it.
class TaskWatcher : public StatusChangedListener<long long> {
public:
    void onStarted() override;
    void onPaused() override;
    void onResumed() override;
    void onProgress(long long value) override;
    void onFailed(const char* message) override;
    void onStopped() override;
    void onCompleted() override;

    // Waits until an event with this name arrived ("completed", "failed", "stopped",
    // "paused", ...); false after the time-out.
    bool waitFor(const std::string& event, int timeoutMs = 20000);
    std::vector<std::string> events() const;
    std::vector<long long> progress() const;
    std::string failure() const;

private:
    void add(const std::string& event);

    mutable std::mutex mutex_;  // protects the three fields below
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<long long> progress_;
    std::string failure_;
};
