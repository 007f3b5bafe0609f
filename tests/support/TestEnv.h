#pragma once
// Shared helpers of every test program. Each test process runs with HOME and the XDG
// folders pointing into a fresh temporary folder, so no test touches a real user's files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The temporary folder of this test process (no trailing "/").
const std::string& TestDir();

// Runs a command through /bin/sh; returns its exit status (-1 when it could not run).
int RunShell(const std::string& command);

// Runs a command and returns what it printed on standard output.
std::string CaptureShell(const std::string& command);

// Makes test media with the ffmpeg command: RunFfmpeg("-f lavfi -i testsrc2=d=1 out.mp4").
// Fails the current test when ffmpeg fails. Paths are relative to TestDir() unless absolute.
void RunFfmpeg(const std::string& arguments);

// ffprobe's value of one field, e.g. ProbeField(path, "stream=codec_name", "v:0").
std::string ProbeField(const std::string& path, const std::string& entry,
                       const std::string& streamSelector = "");

// True when ./test.sh's X display / PulseAudio server are reachable.
bool HaveDisplay();
bool HaveSound();

// Outside ./test.sh (QUILLCAST_TEST_ENV unset) a missing service skips the test with a
// clear message; inside it, a missing service is a failure.
#define QC_REQUIRE_DISPLAY()                                                              \
    do {                                                                                  \
        if (!HaveDisplay()) {                                                             \
            if (getenv("QUILLCAST_TEST_ENV")) FAIL() << "no X display under ./test.sh";   \
            GTEST_SKIP() << "needs an X display: run through ./test.sh";                  \
        }                                                                                 \
    } while (0)
#define QC_REQUIRE_SOUND()                                                                \
    do {                                                                                  \
        if (!HaveSound()) {                                                               \
            if (getenv("QUILLCAST_TEST_ENV")) FAIL() << "no PulseAudio under ./test.sh";  \
            GTEST_SKIP() << "needs PulseAudio: run through ./test.sh";                    \
        }                                                                                 \
    } while (0)
