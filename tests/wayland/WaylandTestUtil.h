#pragma once
// Helpers of the Wayland screen tests: what scripts/wayland-env.sh's desktop shows, and the
// pictures of a recorded file.
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

// Inside scripts/wayland-env.sh (QUILLCAST_TEST_ENV set) a missing Wayland desktop is a
// failure; elsewhere the test is skipped with a clear message.
bool HaveWaylandDesktop();

// The output's size during the tests (set before the first test): smaller than the desktop's
// own, so that encoding keeps up on a busy two-core machine.
constexpr int kOutputWidth = 1280;
constexpr int kOutputHeight = 720;
#define QC_REQUIRE_WAYLAND()                                                                  \
    do {                                                                                      \
        if (!HaveWaylandDesktop()) {                                                          \
            if (getenv("QUILLCAST_TEST_ENV")) FAIL() << "no Wayland desktop under ./test.sh"; \
            GTEST_SKIP() << "needs the Wayland desktop: run through ./test.sh";               \
        }                                                                                     \
    } while (0)

// Changes what the screen shows in the background while it exists: each step, after its
// delay, makes the whole output one colour ("#ff0000") or a picture file. The destructor
// waits until every step has been made.
class ScreenChanges {
public:
    struct Step {
        int delayMs;
        std::string colourOrPicture;
    };
    explicit ScreenChanges(const std::vector<Step>& steps);
    ~ScreenChanges();
    ScreenChanges(const ScreenChanges&) = delete;
    ScreenChanges& operator=(const ScreenChanges&) = delete;

private:
    std::string doneFile_;
};

// The colour at the centre of every picture of the file, in order, as "#rrggbb" of the
// nearest of `palette` (within 40 a channel) or "other".
std::vector<std::string> CentreColours(const std::string& path,
                                       const std::vector<std::string>& palette);

// The colours in order with repeats folded: {"a", "a", "b"} → {"a", "b"}.
std::vector<std::string> Runs(const std::vector<std::string>& colours);
