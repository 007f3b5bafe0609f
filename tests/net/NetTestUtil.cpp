/*
 * Implements the network-test helpers. They set up a local platform, make deterministic test
 * files, get MD5 sums from the md5sum command and read and write task files as XML. They also poll
 * for a condition, count entries in the server's logs, spawn and reap an uploader child process,
 * and run TaskWatcher. TaskWatcher records a task's events under one mutex and wakes waiters
 * through a condition variable. Each event's payload is stored before its name, so a waiter that
 * sees the name also finds the value.
 */
#include "tests/net/NetTestUtil.h"

#include "app/Folders.h"
#include "net/PlatformApi.h"
#include "net/RetrySchedule.h"
#include "store/XmlStore.h"
#include "tests/support/TestEnv.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

LocalPlatform::LocalPlatform() : server(TestDir() + "/platform") {
    server.addAccount(kTestAccount, kTestPassword, kTestUserId, kTestDisplayName);
    // Calls that name no endpoint, and every login, now go to this server.
    SetDefaultPlatformEndpoint(server.endpoint());
    // Ten minutes of waits for the network pass in 0.6 s.
    SetUploadRetryUnit(kTestRetryUnit);
}

std::string MakeTestFile(const std::string& name, int64_t size, uint32_t seed) {
    std::string path = TestDir() + "/" + name;
    // A fixed seed gives the same bytes on every run, so two files with the same seed are
    // identical. The low 8 bits of each 32-bit output make one byte.
    std::mt19937 random(seed);
    std::string bytes(static_cast<size_t>(size), '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    // Binary mode writes the bytes as they are, with no newline translation.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return path;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator reads raw bytes, zeros and line ends included, up to the end. A file
    // that can't be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Md5Of(const std::string& bytes) {
    std::string path = TestDir() + "/md5-input.bin";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The path is single-quoted for the shell. md5sum prints "<hex>  <path>", so the text before
    // the first space is the digest.
    std::string out = CaptureShell("md5sum '" + path + "'");
    return out.substr(0, out.find(' '));
}

TaskFile ReadTaskFile(const std::string& path) {
    TaskFile file;
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = XmlLoadRoot(document, path);
    XmlReadInt(file.uploadId, root, "UploadID");
    XmlReadString(file.uploadUrl, root, "UploadUrl");
    XmlReadInt64(file.fileSize, root, "FileSize");
    XmlReadInt64(file.uploadedSize, root, "UploadedSize");
    XmlReadInt(file.status, root, "Status");
    XmlReadInt64(file.fileTime, root, "FileTime");
    XmlReadString(file.fileDigest, root, "FileDigest");
    return file;
}

// The file goes where the upload code looks for task files, named UploadTask<id>.xml under a
// TaskInfo root. The caller's fields are pasted in unchanged.
void WriteTaskFile(int id, const std::string& fields) {
    std::ofstream(GetSettingDir() + "/UploadTask" + std::to_string(id) + ".xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TaskInfo>" << fields << "</TaskInfo>\n";
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is checked before any time passes, so one that already holds returns true even
    // with a zero time-out. After the deadline, one last false check gives false.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

size_t AcceptedChunks(const PlatformServer& server) {
    size_t accepted = 0;
    // accepted is added as a count of one or zero for each logged chunk request.
    for (const auto& chunk : server.chunkRequests()) accepted += chunk.accepted;
    return accepted;
}

size_t Applications(const PlatformServer& server) {
    auto requests = server.apiRequests();
    return std::count_if(requests.begin(), requests.end(), [](const auto& request) {
        // Only object requests whose func is applyAddFileResource count, and anything the server
        // logged as non-object is skipped.
        return request.json.isObject() && request.json["func"] == "applyAddFileResource";
    });
}

extern char** environ;

UploaderProcess::UploaderProcess(const PlatformServer& server, const std::string& file) {
    std::string endpoint = server.endpoint();
    // endpoint is a local copy so the c_str() pointer stays valid through posix_spawn. The child
    // gets the endpoint, the test account and password, and the file, with argv ending in nullptr.
    const char* argv[] = {NET_UPLOAD_CHILD, endpoint.c_str(), kTestAccount, kTestPassword,
                          file.c_str(), nullptr};
    pid_t pid;
    // The child inherits this process's environment. When the spawn fails, pid_ stays -1 and
    // started() reports false.
    if (posix_spawn(&pid, NET_UPLOAD_CHILD, nullptr, nullptr, const_cast<char**>(argv),
                    environ) == 0)
        pid_ = pid;
}

UploaderProcess::~UploaderProcess() {
    // A child still unreaped when the object goes is killed and waited for, so none outlives the
    // test.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool UploaderProcess::ended() {
    // WNOHANG polls without blocking. After one reap, status_ holds the result and waitpid is not
    // called again for this pid.
    if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
}

bool UploaderProcess::killNow() {
    if (ended()) return false;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    reaped_ = true;
    // Here the process was still running, so the blocking waitpid reaps it and WIFSIGNALED reports
    // the kill.
    return WIFSIGNALED(status_);
}

int UploaderProcess::wait(int timeoutMs) {
    if (!WaitUntil([this] { return ended(); }, timeoutMs)) return -1;
    // A child that ended through a signal also gives -1, just like a time-out. Only a normal exit
    // gives its code.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void TaskWatcher::add(const std::string& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    // The wake-up happens while the lock is held, and waitFor rechecks under the same lock, so no
    // event is missed.
    changed_.notify_all();
}

void TaskWatcher::onStarted() { add("started"); }
void TaskWatcher::onPaused() { add("paused"); }
void TaskWatcher::onResumed() { add("resumed"); }
void TaskWatcher::onStopped() { add("stopped"); }
void TaskWatcher::onCompleted() { add("completed"); }

void TaskWatcher::onProgress(long long value) {
    {
        std::lock_guard lock(mutex_);
        // The value is stored before the "progress" event is added, so a waiter woken by the event
        // already finds it in progress().
        progress_.push_back(value);
    }
    add("progress");
}

void TaskWatcher::onFailed(const char* message) {
    {
        std::lock_guard lock(mutex_);
        // failure_ is set before "failed" is recorded, so waitFor("failed") followed by failure()
        // sees the message.
        failure_ = message;
    }
    add("failed");
}

bool TaskWatcher::waitFor(const std::string& event, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // The predicate checks every event recorded so far, so an event that came before the call
    // counts at once. It also covers spurious wake-ups, and at the time-out its last result is
    // returned.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::find(events_.begin(), events_.end(), event) != events_.end();
    });
}

std::vector<std::string> TaskWatcher::events() const {
    // It returns a copy taken under the lock, so the caller can read it while events keep
    // arriving.
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<long long> TaskWatcher::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

std::string TaskWatcher::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}
