// Uploads 50 MB and 200 MB files to the local platform server with UploadTask and prints
// throughput and peak memory, next to curl posting the same file in one request to the same
// server. Each upload runs in a child process so that its peak resident size is its own.
// Then a distant platform: every request waits 30 ms in the server, as a round trip would;
// the protocol sends one 64 KiB chunk per round trip, which bounds any client, and the
// upload's rate is printed next to that bound (goal: at least 0.9 of it).
//
// --outage: an upload meets an outage of SECONDS (60 by default), first of HTTP 500 answers,
// then of refused connections; printed are the requests (tries) made during it, their rate
// and the waits between them (goal: at most one request per wait).
// --identity: what telling a replaced file costs on a file of GB gigabytes (2 by default):
// the first and last chunk's MD5 against an MD5 of the whole file, read from the page cache
// and from the disk.
//
//   bench_upload            run the benchmark
//   bench_upload --outage [SECONDS]
//   bench_upload --identity [GB]
//   bench_upload --child ENDPOINT FILE     (internal) upload one file and exit
#include "net/FileIdentity.h"
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "net/RetrySchedule.h"
#include "net/UploadManager.h"
#include "tests/net/server/PlatformServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kAccount = "bench@school.edu";
constexpr const char* kPassword = "bench";

int RunChild(const std::string& endpoint, const std::string& file) {
    SetDefaultPlatformEndpoint(endpoint);
    GetLoginInfo().setCredentials(kAccount, kPassword, 0, 0);
    if (GetLoginInfo().login() != kPlatformSuccess) return 2;
    UploadTask* task = GetUploadManager().getOrCreateTask(file);
    task->execute(1);
    while (task->status() != kTaskCompleted) {
        if (task->status() == kTaskFailed) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

struct RunResult {
    bool ok = false;
    double seconds = 0;
    long peakKib = 0;
};

// The process's own peak resident size so far (kB), or -1 once it is gone. Read from /proc
// because a spawned child's rusage also counts the parent's peak from before exec.
long PeakResidentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Spawns the command, waits, and measures wall time and the child's peak resident size
// (sampled every few milliseconds; the peak only grows, so the last sample is close to it).
RunResult Measure(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    RunResult result;
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return result;
    int status = 0;
    for (;;) {
        long peak = PeakResidentKib(pid);  // a zombie has no VmHWM line any more
        if (peak > 0) result.peakKib = peak;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void MakeFile(const std::string& path, int64_t bytes) {
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(1 << 17);  // 1 MiB
    std::ofstream out(path, std::ios::binary);
    for (int64_t written = 0; written < bytes; written += 1 << 20) {
        for (uint64_t& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min<int64_t>(1 << 20, bytes - written)));
    }
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    while (first && second) {
        first.read(x.data(), static_cast<std::streamsize>(x.size()));
        second.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (first.gcount() != second.gcount() ||
            !std::equal(x.begin(), x.begin() + first.gcount(), y.begin()))
            return false;
    }
    return first.eof() && second.eof();
}

// One upload against the server with kRoundTripMs added to every request; 1 on failure.
int DistantPlatform(PlatformServer& server, const std::string& root, const std::string& self,
                    int uploadId) {
    constexpr int kRoundTripMs = 30;
    constexpr int kMegabytes = 20;
    constexpr double kChunkMegabytes = 65536.0 / (1 << 20);
    server.setChunkDelayMs(kRoundTripMs);
    server.setApiDelayMs(kRoundTripMs);
    std::string file = root + "/distant.mp4";
    MakeFile(file, int64_t(kMegabytes) << 20);
    RunResult upload = Measure({self, "--child", server.endpoint(), file});
    bool identical = upload.ok && SameBytes(file, server.storedFilePath(uploadId));
    std::filesystem::remove(file);
    std::filesystem::remove(server.storedFilePath(uploadId));
    if (!identical) {
        fprintf(stderr, "distant platform: upload FAILED\n");
        return 1;
    }
    double rate = kMegabytes / upload.seconds;
    double bound = kChunkMegabytes / (kRoundTripMs / 1000.0);
    printf("\n%d ms per request, %d MB: upload %.2f MB/s, bound %.2f MB/s (one 64 KiB chunk "
           "per round trip), ratio %.3f (goal >= 0.9)\n",
           kRoundTripMs, kMegabytes, rate, bound, rate / bound);
    return 0;
}

// Counts an upload's waits for the network.
class WaitCounter : public UploadRetryListener {
public:
    void onRetryWaiting(int, int64_t) override { ++waits; }
    void onRetryEnded() override {}
    std::atomic<int> waits{0};
};

// One upload through an outage of `seconds`; 1 on failure.
int Outage(PlatformServer& server, const std::string& root, int seconds, bool refuse,
           int uploadId) {
    using Clock = std::chrono::steady_clock;
    const std::string file = root + (refuse ? "/refused.mp4" : "/outage.mp4");
    MakeFile(file, 8 << 20);
    server.setChunkDelayMs(2);
    UploadTask* task = GetUploadManager().getOrCreateTask(file);
    WaitCounter counter;
    task->addRetryListener(&counter);
    task->execute(1);
    // Into the middle of the upload, then the outage.
    while (task->uploadedSize() < (2 << 20) && task->status() != kTaskFailed &&
           task->status() != kTaskCompleted)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int answersBefore = server.outageAnswers();
    const auto began = Clock::now();
    if (refuse) server.refuseConnectionsFor(seconds * 1000);
    else server.answerStatusFor(500, seconds * 1000);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const int waits = counter.waits;
    const int answers = server.outageAnswers() - answersBefore;
    while (task->status() == kTaskRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double afterSeconds = std::chrono::duration<double>(Clock::now() - began).count();
    task->removeRetryListener(&counter);
    const bool identical =
        task->status() == kTaskCompleted && SameBytes(file, server.storedFilePath(uploadId));
    std::filesystem::remove(file);
    // Every failed try is followed by a wait: with refused connections, which the server
    // cannot count, the waits count the tries.
    const int tries = refuse ? waits : answers;
    printf("%-20s %4d s %8d %10.3f %8d %14.2f %14.1f %s\n",
           refuse ? "refused connections" : "HTTP 500", seconds, tries,
           tries / static_cast<double>(seconds), waits,
           waits ? tries / static_cast<double>(waits) : 0.0, afterSeconds,
           identical ? "byte-identical" : "FAILED");
    return identical ? 0 : 1;
}

int RunOutages(const std::string& root, int seconds) {
    PlatformServer server(root + "/platform");
    server.addAccount(kAccount, kPassword, 1, "bench");
    SetDefaultPlatformEndpoint(server.endpoint());
    GetLoginInfo().setCredentials(kAccount, kPassword, 0, 0);
    if (GetLoginInfo().login() != kPlatformSuccess) return 2;
    printf("%-20s %6s %8s %10s %8s %14s %14s\n", "outage", "length", "requests",
           "requests/s", "waits", "requests/wait", "completed at s");
    int failures = Outage(server, root, seconds, false, 501);
    failures += Outage(server, root, seconds, true, 502);
    return failures ? 1 : 0;
}

double SecondsOf(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Drops the file's pages from the page cache, so that the next read comes from the disk.
void DropFromCache(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

int RunIdentity(const std::string& root, int gigabytes) {
    const std::string file = root + "/identity.mp4";
    const int64_t bytes = int64_t(gigabytes) << 30;
    printf("writing a %d GB file...\n", gigabytes);
    MakeFile(file, bytes);
    MappedFile mapped;
    if (!mapped.open(file)) return 1;
    const size_t chunk = MappedFile::granularity();
    constexpr int kRounds = 200;
    FileIdentity identity;
    bool ok = true;
    DropFromCache(file);
    const double headTailCold =
        SecondsOf([&] { ok &= ReadFileIdentity(mapped, file, chunk, identity); });
    const double headTailWarm = SecondsOf([&] {
        for (int i = 0; i < kRounds; ++i) ok &= ReadFileIdentity(mapped, file, chunk, identity);
    }) / kRounds;
    std::string whole;
    DropFromCache(file);
    const double wholeCold = SecondsOf([&] { whole = WholeFileMd5(mapped, 16 << 20); });
    const double wholeWarm = SecondsOf([&] { whole = WholeFileMd5(mapped, 16 << 20); });
    mapped.close();
    std::filesystem::remove(file);
    if (!ok || whole.empty()) return 1;
    printf("%-34s %14s %14s\n", ("identity of a " + std::to_string(gigabytes) + " GB file").c_str(),
           "from disk", "from cache");
    printf("%-34s %12.3f ms %12.3f ms\n", "size, time, first and last chunk",
           headTailCold * 1000, headTailWarm * 1000);
    printf("%-34s %12.3f ms %12.3f ms\n", "size, time, whole-file MD5", wholeCold * 1000,
           wholeWarm * 1000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return RunChild(argv[2], argv[3]);
    const std::string mode = argc >= 2 ? argv[1] : "";

    // A private profile: the uploads' state files must not touch the user's.
    std::string root = (std::filesystem::temp_directory_path() / "qcbench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 2;
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        std::string folder = root + "/" + variable;
        std::filesystem::create_directories(folder);
        setenv(variable, folder.c_str(), 1);
    }
    int failures = 0;
    if (mode == "--outage") {
        failures = RunOutages(root, argc >= 3 ? std::atoi(argv[2]) : 60);
    } else if (mode == "--identity") {
        failures = RunIdentity(root, argc >= 3 ? std::atoi(argv[2]) : 2);
    } else {
        PlatformServer server(root + "/platform");
        server.addAccount(kAccount, kPassword, 1, "bench");
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

        printf("%-8s %14s %14s %12s %14s %14s\n", "file", "upload MB/s", "upload peak",
               "curl MB/s", "curl peak", "upload/curl");
        int uploadId = 501;
        for (int megabytes : {50, 200}) {
            std::string file = root + "/video" + std::to_string(megabytes) + ".mp4";
            MakeFile(file, int64_t(megabytes) << 20);
            RunResult upload = Measure({self, "--child", server.endpoint(), file});
            bool identical = upload.ok && SameBytes(file, server.storedFilePath(uploadId++));
            RunResult curl = Measure({"curl", "-sS", "-o", "/dev/null", "--data-binary",
                                      "@" + file, server.baseUrl() + "/raw"});
            if (!identical || !curl.ok) {
                fprintf(stderr, "%d MB: upload %s, curl %s\n", megabytes,
                        identical ? "ok" : "FAILED", curl.ok ? "ok" : "FAILED");
                ++failures;
            }
            double uploadRate = megabytes / upload.seconds, curlRate = megabytes / curl.seconds;
            printf("%-8s %14.1f %11.1f MB %12.1f %11.1f MB %14.2f\n",
                   (std::to_string(megabytes) + " MB").c_str(), uploadRate,
                   upload.peakKib / 1024.0, curlRate, curl.peakKib / 1024.0,
                   uploadRate / curlRate);
            std::filesystem::remove(file);
            std::filesystem::remove(server.storedFilePath(uploadId - 1));
        }
        failures += DistantPlatform(server, root, self, uploadId);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return failures ? 1 : 0;
}
