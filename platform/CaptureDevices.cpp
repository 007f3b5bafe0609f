/*
 * Lists the capture devices a person can choose and turns a chosen name back into a CaptureInput:
 * a format, a URL, options and, for a Wayland screen cast, the source object that serves it.
 * Cameras come from libavdevice's video4linux2 listing. Microphones and the sound output come from
 * its pulse listing. The screen is offered from the session type. The lists show descriptions, and
 * each lookup lists the devices again to map a description back to the device name the input
 * opens. Sources registered at run time sit in a mutex-guarded registry. They are appended to
 * every list and consulted before any listed device.
 */
#include "platform/CaptureDevices.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/SessionType.h"
#include "platform/WaylandScreenSource.h"

namespace {

// A pulse source named after a sink plus this suffix is that sink's monitor. Such sources are
// never microphones, and the default sink's one backs the sound-output device.
constexpr const char* kMonitorSuffix = ".monitor";
constexpr const char* kScreenCastTokenFile = "ScreenCast.token";
// The probe size is this many pictures: a source whose pictures are 8,294,400 bytes gets probesize
// 33177600.
constexpr int kProbePictures = 4;

struct RegisteredSource {
    std::string name;
    DeviceKind kind;
    CaptureInput input;
};

std::mutex registryMutex;  // protects registeredSources
// The order is kept so that EnumerateCaptureDevices appends registered names in the order they
// came.
std::vector<RegisteredSource> registeredSources;  // in registration order

void RegisterDevicesOnce() {
    // call_once lets concurrent listings and lookups register the devices exactly once.
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

// One device as libavdevice lists it.
struct ListedDevice {
    std::string name;         // what the input opens: "/dev/video0", "alsa_input.pci..."
    std::string description;  // what a person reads: card name, source description
};

struct DeviceListing {
    std::vector<ListedDevice> devices;
    int defaultIndex = -1;
};

struct DeviceListDeleter {
    // unique_ptr calls this only for a non-null list. The function takes a pointer to a pointer,
    // so it is given the address of the local copy.
    void operator()(AVDeviceInfoList* list) const { avdevice_free_list_devices(&list); }
};

// Names are copied, so the listing outlives the AVDeviceInfoList. Null name or description fields
// become empty strings. defaultIndex is taken as given, and callers check its range before use.
DeviceListing ToListing(AVDeviceInfoList* list) {
    DeviceListing listing;
    if (!list) return listing;
    for (int i = 0; i < list->nb_devices; ++i) {
        const AVDeviceInfo* info = list->devices[i];
        listing.devices.push_back({info->device_name ? info->device_name : "",
                                   info->device_description ? info->device_description : ""});
    }
    listing.defaultIndex = list->default_device;
    return listing;
}

DeviceListing ListSources(const char* formatName) {
    RegisterDevicesOnce();
    const AVInputFormat* format = av_find_input_format(formatName);
    if (!format) return {};
    AVDeviceInfoList* raw = nullptr;
    // An unknown format or a failed listing yields an empty listing. Any list the call did return
    // is still freed by the unique_ptr.
    int result = avdevice_list_input_sources(format, nullptr, nullptr, &raw);
    std::unique_ptr<AVDeviceInfoList, DeviceListDeleter> list(raw);
    return result < 0 ? DeviceListing{} : ToListing(list.get());
}

DeviceListing ListSinks(const char* formatName) {
    RegisterDevicesOnce();
    // Sinks belong to an output format, so it is found with av_guess_format rather than
    // av_find_input_format.
    const AVOutputFormat* format = av_guess_format(formatName, nullptr, nullptr);
    if (!format) return {};
    AVDeviceInfoList* raw = nullptr;
    int result = avdevice_list_output_sinks(format, nullptr, nullptr, &raw);
    std::unique_ptr<AVDeviceInfoList, DeviceListDeleter> list(raw);
    return result < 0 ? DeviceListing{} : ToListing(list.get());
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Empty when DISPLAY is unset, which means neither X11 grabbing nor the screen entry is offered
// outside Wayland.
std::string SessionDisplay() {
    const char* display = getenv("DISPLAY");
    return display ? display : "";
}

// V4L2 capture nodes by card name. A camera may expose several nodes under one card name
// (UVC metadata nodes); the first one is the picture.
std::vector<ListedDevice> Cameras() {
    std::vector<ListedDevice> cameras;
    std::vector<std::string> seen;
    for (const ListedDevice& device : ListSources("video4linux2").devices) {
        // Nodes without a description are dropped. Of nodes that share one, only the first listed
        // is kept.
        if (device.description.empty() || Contains(seen, device.description)) continue;
        seen.push_back(device.description);
        cameras.push_back(device);
    }
    return cameras;
}

// PulseAudio sources that are microphones, by description; monitors of sinks are not.
std::vector<ListedDevice> Microphones(const DeviceListing& sources) {
    std::vector<ListedDevice> microphones;
    for (const ListedDevice& source : sources.devices) {
        if (EndsWith(source.name, kMonitorSuffix) || source.description.empty()) continue;
        microphones.push_back(source);
    }
    return microphones;
}

bool DefaultSinkHasMonitor(const DeviceListing& sources) {
    // True only when a source named after the default sink plus ".monitor" is listed: default sink
    // "X" needs source "X.monitor". A missing or out-of-range default gives false.
    DeviceListing sinks = ListSinks("pulse");
    if (sinks.defaultIndex < 0 || sinks.defaultIndex >= static_cast<int>(sinks.devices.size()))
        return false;
    std::string monitor = sinks.devices[sinks.defaultIndex].name + kMonitorSuffix;
    return std::any_of(sources.devices.begin(), sources.devices.end(),
                       [&](const ListedDevice& source) { return source.name == monitor; });
}

bool FindRegistered(const std::string& deviceName, DeviceKind kind, CaptureInput* input) {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const RegisteredSource& source : registeredSources) {
        if (source.name == deviceName && source.kind == kind) {
            *input = source.input;
            return true;
        }
    }
    return false;
}

void AppendRegistered(DeviceKind kind, std::vector<std::string>* names) {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const RegisteredSource& source : registeredSources) {
        // A registered name already in the list, such as one equal to a device's description, is
        // not added twice.
        if (source.kind == kind && !Contains(*names, source.name)) names->push_back(source.name);
    }
}

bool FindByDescription(const std::vector<ListedDevice>& devices, const std::string& description,
                       std::string* name) {
    // The first match wins, the same node Cameras keeps for a shared description.
    for (const ListedDevice& device : devices) {
        if (device.description == description) {
            *name = device.name;
            return true;
        }
    }
    return false;
}

// The cast, served as NUT (raw pictures stamped on the recording clock). A few pictures
// are enough to know the stream and its rate; pictures are read straight into their
// packets.
bool FindWaylandScreen(const std::string& settingDir, CaptureInput* input) {
    std::string error;
    std::shared_ptr<WaylandScreenSource> source = WaylandScreenSource::Open(
        settingDir.empty() ? std::string() : settingDir + "/" + kScreenCastTokenFile, &error);
    if (!source) {
        // On failure the input carries only this text and the caller gets false.
        input->failure = "screen cast: " + error;
        return false;
    }
    const std::string probeSize = std::to_string(kProbePictures * source->pictureBytes());
    *input = {
        "nut", source->url(), {{"probesize", probeSize}, {"avioflags", "direct"}}, source, {}};
    return true;
}

bool FindVideoInput(const std::string& deviceName, const std::string& settingDir,
                    CaptureInput* input) {
    if (deviceName == kScreenDeviceName) {
        // Wayland always goes through the screen cast. Elsewhere the X11 display is grabbed, and
        // with no DISPLAY there is no screen.
        if (IsWaylandSession()) return FindWaylandScreen(settingDir, input);
        std::string display = SessionDisplay();
        if (display.empty()) return false;
        *input = {"x11grab", display, {}, nullptr, {}};
        return true;
    }
    std::string node;
    // Cameras are listed again here, so a camera unplugged since enumeration gives false.
    if (!FindByDescription(Cameras(), deviceName, &node)) return false;
    *input = {"video4linux2", node, {}, nullptr, {}};
    return true;
}

// Left to itself the sound server hands a recording stream its sound in blocks of about
// two seconds: every stop would wait that long for the last block, and sound would reach
// the recorder seconds after it was heard. Blocks of 20 ms (48 kHz stereo, 16 bit).
const std::vector<std::pair<std::string, std::string>> kSoundServerOptions = {{"fragment_size", "3840"}};

// 3840 bytes is 48000 samples/s × 2 channels × 2 bytes × 0.020 s.
bool FindAudioInput(const std::string& deviceName, CaptureInput* input) {
    DeviceListing sources = ListSources("pulse");
    if (deviceName == kSoundOutputDeviceName) {
        // @DEFAULT_MONITOR@ is only used once the listing shows the default sink has a monitor,
        // the same test that offers this device in EnumerateCaptureDevices.
        if (!DefaultSinkHasMonitor(sources)) return false;
        *input = {"pulse", "@DEFAULT_MONITOR@", kSoundServerOptions, nullptr, {}};
        return true;
    }
    std::string source;
    if (!FindByDescription(Microphones(sources), deviceName, &source)) return false;
    *input = {"pulse", source, kSoundServerOptions, nullptr, {}};
    return true;
}

}  // namespace

// Video lists the screen first, then cameras. Audio lists microphones, then the sound output.
// Registered sources of the kind come last in both.
std::vector<std::string> EnumerateCaptureDevices(DeviceKind kind) {
    std::vector<std::string> names;
    if (kind == DeviceKind::Video) {
        // The screen is offered under the same conditions FindVideoInput can satisfy.
        if (IsWaylandSession() || !SessionDisplay().empty()) names.push_back(kScreenDeviceName);
        for (const ListedDevice& camera : Cameras()) names.push_back(camera.description);
    } else {
        DeviceListing sources = ListSources("pulse");
        for (const ListedDevice& microphone : Microphones(sources))
            names.push_back(microphone.description);
        if (DefaultSinkHasMonitor(sources)) names.push_back(kSoundOutputDeviceName);
    }
    AppendRegistered(kind, &names);
    return names;
}

std::string DefaultMicrophoneName() {
    const DeviceListing sources = ListSources("pulse");
    // An empty result means there is no usable default. That covers a default that is a monitor or
    // has no description, since Microphones drops both.
    if (sources.defaultIndex < 0 || sources.defaultIndex >= static_cast<int>(sources.devices.size())) return "";
    const ListedDevice& source = sources.devices[static_cast<size_t>(sources.defaultIndex)];
    for (const ListedDevice& microphone : Microphones(sources))
        if (microphone.name == source.name) return microphone.description;
    return "";
}

bool FindCaptureInput(const std::string& deviceName, DeviceKind kind, CaptureInput* input,
                      const std::string& settingDir) {
    RegisterDevicesOnce();
    if (deviceName.empty()) return false;
    // A registered source shadows a listed device of the same name and kind. An empty name never
    // matches anything.
    if (FindRegistered(deviceName, kind, input)) return true;
    return kind == DeviceKind::Video ? FindVideoInput(deviceName, settingDir, input)
                                     : FindAudioInput(deviceName, input);
}

void RegisterCaptureSource(const std::string& deviceName, DeviceKind kind, CaptureInput input) {
    std::lock_guard<std::mutex> lock(registryMutex);
    // Re-registering a name and kind replaces its input in place, so its position in the lists
    // stays the same.
    for (RegisteredSource& source : registeredSources) {
        if (source.name == deviceName && source.kind == kind) {
            source.input = std::move(input);
            return;
        }
    }
    registeredSources.push_back({deviceName, kind, std::move(input)});
}

void UnregisterCaptureSource(const std::string& deviceName, DeviceKind kind) {
    std::lock_guard<std::mutex> lock(registryMutex);
    // The registry holds at most one entry per name and kind, so at most one entry is removed.
    std::erase_if(registeredSources, [&](const RegisteredSource& source) {
        return source.name == deviceName && source.kind == kind;
    });
}
