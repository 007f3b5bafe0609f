/*
 * Small helpers for the benchmark programs: they run shell commands, read CPU time and peak memory
 * through getrusage, and set up a throwaway home folder.
 */
#include "bench/support/BenchSupport.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

bool RunCommand(const std::string& command) {
    int status = std::system(command.c_str());
    // -1 means no shell could be started; a command killed by a signal fails WIFEXITED and so also
    // counts as failure.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string CaptureCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long PeakMegabytes(int who) {
    rusage usage{};
    getrusage(who, &usage);
    // ru_maxrss is in kilobytes on Linux, so 524288 kB becomes 512 MiB, rounded down.
    return usage.ru_maxrss / 1024;
}

std::string MakeBenchHome() {
    std::string dir = (std::filesystem::temp_directory_path() / "qcbench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it writes into dir's own buffer.
    if (!mkdtemp(dir.data())) return {};
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    return dir;
}
