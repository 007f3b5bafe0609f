#pragma once
// The capture devices of the desktop and the inputs that open them. Devices are known by
// name: a camera by its V4L2 card name, a microphone by its PulseAudio description, plus two
// pseudo-devices, the screen and the computer's sound output. Each name maps to one
// libavdevice input (format, url, options).
#include <memory>
#include <string>
#include <utility>
#include <vector>

class WaylandScreenSource;

// The whole screen: of the session's X display, or of a Wayland session through the
// desktop's screen-cast portal.
inline constexpr const char* kScreenDeviceName = "screen-capture-recorder";
// What the computer plays: the monitor of PulseAudio's default sink.
inline constexpr const char* kSoundOutputDeviceName = "virtual-audio-capturer";

enum class DeviceKind {
    Video,  // cameras and the screen
    Audio,  // microphones and the computer's sound output
};

// How to open a capture device with libavdevice.
struct CaptureInput {
    std::string formatName;  // input format: "x11grab", "video4linux2", "pulse", "lavfi", ...
    std::string url;         // what the input format opens: display, device node, source
    std::vector<std::pair<std::string, std::string>> options;  // demuxer options, in order
    // A source the program serves itself (the Wayland screen), to be kept as long as the
    // input is in use; null for devices libavdevice opens directly.
    std::shared_ptr<WaylandScreenSource> server;
    // Why the device could not be found, for the log; empty when it was.
    std::string failure;
};

// Names of the devices of a kind, in enumeration order: video lists the screen (when the
// session has a display) and then the cameras; audio lists the microphones and then the
// sound output (when the default sink has a monitor). Sources registered for tests come
// last. Talks to V4L2 and the PulseAudio server on the calling thread; an unreachable
// server just lists nothing.
std::vector<std::string> EnumerateCaptureDevices(DeviceKind kind);

// The name of the system's default microphone (PulseAudio's default source when it is a
// microphone), or empty when there is none. Talks to the server on the calling thread.
std::string DefaultMicrophoneName();

// The input that opens the named device of that kind. False when no such device exists
// now (a camera unplugged, a microphone gone, no display, the screen-cast refused), with
// input->failure saying why where there is more to say. Registers libavdevice's inputs,
// so that the format can be looked up by name afterwards. On a Wayland session the screen
// is cast from here on (the desktop may ask the user first, which this call waits for);
// settingDir is where the permission is kept for later casts ("" keeps none).
bool FindCaptureInput(const std::string& deviceName, DeviceKind kind, CaptureInput* input,
                      const std::string& settingDir = {});

// Test seam: adds a capture source under a name, e.g. a lavfi test pattern standing in for
// a camera ({"lavfi", "testsrc2=size=320x240:rate=25,realtime", {}}). A registered name
// wins over a real device of the same name. The program itself never registers one.
// Any thread.
void RegisterCaptureSource(const std::string& deviceName, DeviceKind kind, CaptureInput input);
void UnregisterCaptureSource(const std::string& deviceName, DeviceKind kind);
