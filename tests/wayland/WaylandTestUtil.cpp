/*
 * Drives the sway desktop and reads back recordings for the Wayland screen tests. A global test
 * environment sets the output's mode once, before any test runs. ScreenChanges turns its steps
 * into one background shell script of sleep-then-swaymsg commands that ends by touching a marker
 * file for that instance, and its destructor polls for that file. CentreColours has ffmpeg reduce
 * each frame's centre to one RGB pixel and maps each pixel to a palette entry. Runs folds repeats
 * so tests can compare sequences of colours.
 */
#include "tests/wayland/WaylandTestUtil.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// Reads channel index (0 red, 1 green, 2 blue) of a "#rrggbb" string as hex: for "#ff8000" and
// index 1 it parses "80", giving 128.
int Channel(const std::string& colour, int index) {
    return std::stoi(colour.substr(1 + 2 * index, 2), nullptr, 16);
}

// Returns the first palette colour whose three channels are each within 40 of the pixel, so
// palette order decides between two near colours; pixel (250, 10, 0) matches "#ff0000" because
// every difference is at most 40.
std::string Nearest(const unsigned char* rgb, const std::vector<std::string>& palette) {
    for (const std::string& colour : palette) {
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(rgb[c] - Channel(colour, c)) <= 40;
        if (near) return colour;
    }
    return "other";
}

// Sets the output's mode once, before the first test.
class TestOutputSize : public testing::Environment {
public:
    void SetUp() override {
        // Without the desktop's variables there is no output to set, and getenv below would be
        // null; the tests themselves then skip or fail through QC_REQUIRE_WAYLAND.
        if (!HaveWaylandDesktop()) return;
        ASSERT_EQ(RunShell("swaymsg -q output '" + std::string(getenv("QUILLCAST_WAYLAND_OUTPUT")) +
                           "' mode " + std::to_string(kOutputWidth) + "x" +
                           std::to_string(kOutputHeight)),
                  0);
    }
};
// The static initializer registers the environment with googletest when the program loads, and
// googletest takes ownership of the object.
testing::Environment* const kTestOutputSize = testing::AddGlobalTestEnvironment(new TestOutputSize);

}  // namespace

bool HaveWaylandDesktop() {
    return getenv("WAYLAND_DISPLAY") && getenv("SWAYSOCK") && getenv("QUILLCAST_WAYLAND_OUTPUT");
}

ScreenChanges::ScreenChanges(const std::vector<Step>& steps) {
    // The counter gives each instance its own marker file, so a file left by an earlier instance
    // cannot end a later wait.
    static int count = 0;
    doneFile_ = TestDir() + "/changes-done-" + std::to_string(++count);
    const std::string output = getenv("QUILLCAST_WAYLAND_OUTPUT");
    std::string script;
    for (const Step& step : steps) {
        // A leading '#' means a solid colour; anything else is taken as a picture path stretched
        // over the output.
        const bool colour = step.colourOrPicture.front() == '#';
        // Milliseconds become fractional seconds for sleep: 250 gives "0.250000".
        script += "sleep " + std::to_string(step.delayMs / 1000.0) + "; swaymsg -q output '" +
                  output + "' bg '" + step.colourOrPicture + "' " +
                  (colour ? "solid_color" : "stretch") + "; ";
    }
    // The subshell runs in the background so the constructor returns at once; the touch runs after
    // the last step, which is how the destructor learns every step was made.
    RunShell("(" + script + "touch '" + doneFile_ + "') >/dev/null 2>&1 &");
}

ScreenChanges::~ScreenChanges() {
    // Waits at most 200 × 50 ms, that is 10 seconds, and returns even if the marker never appears.
    for (int i = 0; i < 200 && !std::filesystem::exists(doneFile_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

std::vector<std::string> CentreColours(const std::string& path,
                                       const std::vector<std::string>& palette) {
    // Cropping 2×2 pixels at the centre and scaling to 1×1 gives one averaged pixel per frame;
    // rgb24 rawvideo writes 3 bytes per frame to stdout.
    std::string bytes =
        CaptureShell("ffmpeg -nostdin -v error -i '" + path +
                     "' -vf crop=2:2:iw/2:ih/2,scale=1:1 -f rawvideo -pix_fmt rgb24 -");
    std::vector<std::string> colours;
    // A trailing partial pixel of fewer than 3 bytes is ignored.
    for (size_t i = 0; i + 3 <= bytes.size(); i += 3)
        colours.push_back(
            Nearest(reinterpret_cast<const unsigned char*>(bytes.data() + i), palette));
    return colours;
}

// Keeps a colour only when it differs from the last kept one, so {"a", "a", "b", "a"} gives {"a",
// "b", "a"}.
std::vector<std::string> Runs(const std::vector<std::string>& colours) {
    std::vector<std::string> runs;
    for (const std::string& colour : colours)
        if (runs.empty() || runs.back() != colour) runs.push_back(colour);
    return runs;
}
