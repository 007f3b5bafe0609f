/*
 * Shell and ffmpeg helpers the tests share, plus probes that check whether the X display and
 * PulseAudio answer.
 */
#include "tests/support/TestEnv.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

std::string g_testDir;  // set once by main before any test runs

const std::string& TestDir() { return g_testDir; }

int RunShell(const std::string& command) {
    int status = std::system(command.c_str());
    // A command killed by a signal, or one the shell could not start, reports -1 rather than an
    // exit code.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string CaptureShell(const std::string& command) {
    std::string out;
    // pclose as the deleter closes the pipe on every return.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
    return out;
}

void RunFfmpeg(const std::string& arguments) {
    // The cd makes relative output paths land in TestDir(); -y overwrites earlier files.
    std::string command = "cd '" + TestDir() + "' && ffmpeg -nostdin -v error -y " + arguments;
    // A fatal assertion returns only from this function; the calling test continues after it
    // unless it checks for failure.
    ASSERT_EQ(RunShell(command), 0) << command;
}

std::string ProbeField(const std::string& path, const std::string& entry,
                       const std::string& streamSelector) {
    std::string command = "ffprobe -v error ";
    if (!streamSelector.empty()) command += "-select_streams " + streamSelector + " ";
    command += "-show_entries " + entry + " -of default=nw=1:nk=1 '" + path + "'";
    std::string out = CaptureShell(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool HaveDisplay() {
    const char* display = getenv("DISPLAY");
    return display && *display && RunShell("xdpyinfo >/dev/null 2>&1") == 0;
}

bool HaveSound() { return RunShell("pactl info >/dev/null 2>&1") == 0; }
