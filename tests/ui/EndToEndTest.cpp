// The program as a user starts it: its window appears, a second copy is refused, and
// closing the window ends the process with status 0.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/TestEnv.h"

extern char** environ;

namespace {

pid_t Start(const std::string& program, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process did not end within timeoutMs.
int WaitExit(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// Visible windows of the process titled exactly "Quillcast" (other tests may show windows
// of that title on the same display meanwhile).
std::vector<std::string> QuillcastWindows(pid_t pid) {
    std::vector<std::string> ids;
    std::string out = CaptureShell("xdotool search --all --pid " + std::to_string(pid) +
                                   " --onlyvisible --name '^Quillcast$' 2>/dev/null");
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) ids.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

bool WaitWindow(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (!QuillcastWindows(pid).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry WindowGeometry(const std::string& id) {
    Geometry g;
    const std::string out = CaptureShell("xdotool getwindowgeometry --shell " + id);
    sscanf(out.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y, &g.width, &g.height);
    return g;
}

void Click(int x, int y) {
    RunShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

}  // namespace

TEST(EndToEnd, StartRefuseSecondCopyAndCloseWithStatusZero) {
    QC_REQUIRE_DISPLAY();
    const std::string log = TestDir() + "/quillcast.log";
    const pid_t first = Start(QUILLCAST_BIN, log);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitWindow(first, 30000)) << CaptureShell("cat " + log);
    const std::string mainWindow = QuillcastWindows(first).front();
    // Out of the way of windows that other tests centre on the screen.
    RunShell("xdotool windowmove --sync " + mainWindow + " 1000 0 windowraise " + mainWindow);
    const Geometry main = WindowGeometry(mainWindow);
    EXPECT_EQ(main.width, 900);
    EXPECT_EQ(main.height, 700);

    // The second copy says so in a box captioned "Quillcast" and ends with 0 once it is
    // answered; the first copy is untouched.
    const pid_t second = Start(QUILLCAST_BIN, log);
    ASSERT_GT(second, 0);
    ASSERT_TRUE(WaitWindow(second, 30000)) << CaptureShell("cat " + log);
    const std::string box = QuillcastWindows(second).front();
    EXPECT_LT(WindowGeometry(box).width, 900);
    RunShell("xdotool windowfocus --sync " + box + " key --clearmodifiers Return");
    int refused = WaitExit(second, 10000);
    if (refused == -1) {
        kill(second, SIGKILL);
        WaitExit(second, 2000);
    }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(WaitExit(first, 0), -1) << "the first copy still runs";

    // The caption's close button: the last of the caption buttons at the top right.
    Click(main.x + main.width - 23, main.y + 16);
    const int status = WaitExit(first, 10000);
    if (status == -1) kill(first, SIGKILL);
    EXPECT_EQ(status, 0) << CaptureShell("cat " + log);
}
