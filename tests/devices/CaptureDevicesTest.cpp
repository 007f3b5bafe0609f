/*
 * Checks how capture device names map to shown names and how combo-box rows and the selected row
 * are built, first from fixed inputs and then from the devices of the running machine. The machine
 * tests list devices with ListCaptureDevices, build rows with BuildDeviceComboList and open
 * devices with TestCaptureDevice. Tests that need a display or a sound server are guarded by the
 * QC_REQUIRE macros. Some tests set PULSE_SERVER or unset DISPLAY for the rest of the process, and
 * one registers a lavfi source and unregisters it again.
 */
#include <algorithm>

#include "media/CaptureDevices.h"
#include "tests/support/TestEnv.h"

namespace {

using Names = std::vector<std::string>;

// The name test-env.sh's module-sine-source is described by.
constexpr const char* kSineMicrophone = "Sine source at 440 Hz";

// Exact, case-sensitive std::find over the whole list; true on the first equal entry.
bool Has(const Names& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Each pair must round-trip: the device name maps to the shown name and back again. Names with no
// special mapping, the empty one included, pass through unchanged.
TEST(DeviceNames, MapBothWays) {
    const std::pair<const char*, const char*> pairs[] = {
        {"screen-capture-recorder", "电脑屏幕"},
        {"virtual-audio-capturer", "电脑音频输出"},
        {"USB Camera", "USB Camera"},
        {"", ""},
    };
    for (const auto& [device, display] : pairs) {
        EXPECT_EQ(ToDisplayName(device), display);
        EXPECT_EQ(ToDeviceName(display), device);
    }
    // Both none-entry texts map to the empty device name, while the empty name maps back only to
    // itself, so these two mappings go one way only.
    EXPECT_EQ(ToDeviceName("不使用摄像头"), "");
    EXPECT_EQ(ToDeviceName("不使用麦克风"), "");
    EXPECT_EQ(ToDeviceName("电脑屏幕 "), "电脑屏幕 ");  // exact comparisons only
    EXPECT_EQ(ToDisplayName("Screen-Capture-Recorder"), "Screen-Capture-Recorder");
}

// Rows begin with the kind's none entry unless it is excluded, and only the first
// screen-capture-recorder entry is dropped from a video list. Exclusions name devices by device
// name and the none entry by its text. The selected row is the last one matching current, given
// either as device or as shown name; with no match it is 0, and -1 when no rows are left. For
// "last match wins", devices Mic, Mic with current Mic give rows none, Mic, Mic and selection 2.
TEST(DeviceComboList, BuildsRowsAndSelection) {
    struct Case {
        const char* what;
        Names devices;
        std::string current;
        DeviceKind kind;
        Names exclusions;
        Names rows;
        int selected;
    };
    const Case cases[] = {
        {"no camera", {}, "USB Camera", DeviceKind::Video, {}, {"不使用摄像头"}, 0},
        {"screen never among cameras", {"screen-capture-recorder", "Cam"}, "Cam", DeviceKind::Video,
         {}, {"不使用摄像头", "Cam"}, 1},
        {"only the first screen entry goes", {"screen-capture-recorder", "screen-capture-recorder"},
         "", DeviceKind::Video, {}, {"不使用摄像头", "电脑屏幕"}, 0},
        {"sound output shown by its name", {"Mic", "virtual-audio-capturer"}, "电脑音频输出",
         DeviceKind::Audio, {}, {"不使用麦克风", "Mic", "电脑音频输出"}, 2},
        {"camera page's audio list", {"Mic", "virtual-audio-capturer"}, "", DeviceKind::Audio,
         {"virtual-audio-capturer", "不使用麦克风"}, {"Mic"}, 0},
        {"camera page's camera list", {"screen-capture-recorder", "A", "B"}, "B", DeviceKind::Video,
         {"screen-capture-recorder", "不使用摄像头"}, {"A", "B"}, 1},
        {"last match wins", {"Mic", "Mic"}, "Mic", DeviceKind::Audio, {}, {"不使用麦克风", "Mic", "Mic"}, 2},
        {"none entry selectable", {"Mic"}, "不使用麦克风", DeviceKind::Audio, {}, {"不使用麦克风", "Mic"}, 0},
        {"everything excluded", {}, "", DeviceKind::Video, {"不使用摄像头"}, {}, -1},
    };
    for (const Case& c : cases) {
        DeviceComboList list = MakeDeviceComboList(c.devices, c.current, c.kind, c.exclusions);
        EXPECT_EQ(list.rows, c.rows) << c.what;
        EXPECT_EQ(list.selectedRow, c.selected) << c.what;
    }
}

// The count ListCaptureDevices returns equals the number of names it appended. The screen device
// is in the raw list, yet BuildDeviceComboList leaves it out of the rows even when it is the
// current device, so the selection falls back to the none entry at row 0.
TEST(CaptureDevices, CameraListOfThisMachine) {
    QC_REQUIRE_DISPLAY();
    Names video;
    int count = ListCaptureDevices(video, DeviceKind::Video);
    EXPECT_EQ(count, static_cast<int>(video.size()));
    EXPECT_TRUE(Has(video, kScreenDeviceName));

    DeviceComboList list = BuildDeviceComboList("电脑屏幕", DeviceKind::Video);
    ASSERT_FALSE(list.rows.empty());
    EXPECT_EQ(list.rows[0], "不使用摄像头");
    EXPECT_EQ(list.selectedRow, 0);
    EXPECT_FALSE(Has(list.rows, "电脑屏幕"));
    // Without cameras (these machines have none) the none entry is all there is.
    if (video.size() == 1) {
        EXPECT_EQ(list.rows, Names{"不使用摄像头"});
    }
}

// The audio list holds the sine microphone set up by test-env.sh and the sound output device, but
// no monitor source. Row 0 is the none entry and the selected row holds the microphone's device
// name. Excluding the sound output and the none text removes both of those rows.
TEST(CaptureDevices, AudioListHasMicrophonesAndSoundOutputButNoMonitors) {
    QC_REQUIRE_SOUND();
    Names audio;
    ListCaptureDevices(audio, DeviceKind::Audio);
    EXPECT_TRUE(Has(audio, kSineMicrophone));
    EXPECT_TRUE(Has(audio, kSoundOutputDeviceName));
    EXPECT_FALSE(Has(audio, "Monitor of Speakers"));

    DeviceComboList list = BuildDeviceComboList(kSineMicrophone, DeviceKind::Audio);
    EXPECT_EQ(list.rows[0], "不使用麦克风");
    EXPECT_TRUE(Has(list.rows, "电脑音频输出"));
    EXPECT_EQ(list.rows[list.selectedRow], kSineMicrophone);

    DeviceComboList cameraPage = BuildDeviceComboList(
        "", DeviceKind::Audio, {kSoundOutputDeviceName, kNoMicrophoneText});
    EXPECT_FALSE(Has(cameraPage.rows, "电脑音频输出"));
    EXPECT_FALSE(Has(cameraPage.rows, "不使用麦克风"));
    EXPECT_TRUE(Has(cameraPage.rows, kSineMicrophone));
}

// PULSE_SERVER points at a socket that does not exist in the test folder, so no server answers.
// The audio list then stays empty and the sound output device cannot be opened. The variable stays
// set after this test.
TEST(CaptureDevices, SoundOutputNeedsAMonitoredDefaultSink) {
    QC_REQUIRE_SOUND();
    // A default sink without monitor cannot be made with PulseAudio; a server that is gone
    // is the other way to have none.
    setenv("PULSE_SERVER", ("unix:" + TestDir() + "/no-such-socket").c_str(), 1);
    Names audio;
    EXPECT_EQ(ListCaptureDevices(audio, DeviceKind::Audio), 0);
    EXPECT_FALSE(TestCaptureDevice(kSoundOutputDeviceName, DeviceKind::Audio));
}

// Opening succeeds only for a listed device of the kind asked for. Unknown names, the empty name
// and a device asked for as the other kind are all refused.
TEST(TestCaptureDevice, OpensPresentDevicesAndRefusesMissingOnes) {
    QC_REQUIRE_DISPLAY();
    QC_REQUIRE_SOUND();
    EXPECT_TRUE(TestCaptureDevice(kSineMicrophone, DeviceKind::Audio));
    EXPECT_TRUE(TestCaptureDevice(kSoundOutputDeviceName, DeviceKind::Audio));
    EXPECT_TRUE(TestCaptureDevice(kScreenDeviceName, DeviceKind::Video));
    EXPECT_FALSE(TestCaptureDevice("No Such Camera", DeviceKind::Video));
    EXPECT_FALSE(TestCaptureDevice("No Such Microphone", DeviceKind::Audio));
    EXPECT_FALSE(TestCaptureDevice("", DeviceKind::Audio));
    // Kinds do not mix: the microphone is no camera, the screen no microphone.
    EXPECT_FALSE(TestCaptureDevice(kSineMicrophone, DeviceKind::Video));
    EXPECT_FALSE(TestCaptureDevice(kScreenDeviceName, DeviceKind::Audio));
}

// Without DISPLAY the screen device is neither listed nor opened. This test needs no display guard
// because it removes the display itself.
TEST(CaptureDevices, ScreenNeedsADisplay) {
    unsetenv("DISPLAY");
    Names video;
    ListCaptureDevices(video, DeviceKind::Video);
    EXPECT_FALSE(Has(video, kScreenDeviceName));
    EXPECT_FALSE(TestCaptureDevice(kScreenDeviceName, DeviceKind::Video));
}

// A registered lavfi source is appended after the other video devices, selected like any camera
// and opened only as video. Once unregistered, it is neither listed nor opened.
TEST(CaptureDevices, RegisteredTestSourceActsAsACamera) {
    RegisterCaptureSource("Test Camera", DeviceKind::Video,
                          {"lavfi", "testsrc2=size=320x240:rate=25", {}});
    Names video;
    ListCaptureDevices(video, DeviceKind::Video);
    EXPECT_EQ(video.back(), "Test Camera");
    DeviceComboList list = BuildDeviceComboList("Test Camera", DeviceKind::Video);
    EXPECT_EQ(list.rows[list.selectedRow], "Test Camera");
    EXPECT_TRUE(TestCaptureDevice("Test Camera", DeviceKind::Video));
    EXPECT_FALSE(TestCaptureDevice("Test Camera", DeviceKind::Audio));

    UnregisterCaptureSource("Test Camera", DeviceKind::Video);
    video.clear();
    ListCaptureDevices(video, DeviceKind::Video);
    EXPECT_FALSE(Has(video, "Test Camera"));
    EXPECT_FALSE(TestCaptureDevice("Test Camera", DeviceKind::Video));
}

}  // namespace
