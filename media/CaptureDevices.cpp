/*
 * Turns enumerated device names into drop-down rows and back again. kMappings pairs device names
 * with shown texts, MakeDeviceComboList builds and filters the rows and picks the selection, and
 * the two name converters walk kMappings in opposite directions. BuildDeviceComboList only adds a
 * fresh enumeration in front.
 */
#include "media/CaptureDevices.h"

#include <algorithm>

#include "media/DShowReader.h"

namespace {

struct NameMapping {
    const char* deviceName;
    const char* displayText;
};

// Device name <-> shown text; "" is the "none" entry of either kind.
constexpr NameMapping kMappings[] = {
    {kScreenDeviceName, kScreenDisplayName},
    {kSoundOutputDeviceName, kSoundOutputDisplayName},
    {"", kNoCameraText},
    {"", kNoMicrophoneText},
};

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

int ListCaptureDevices(std::vector<std::string>& list, DeviceKind kind) {
    std::vector<std::string> devices = EnumerateCaptureDevices(kind);
    list.insert(list.end(), devices.begin(), devices.end());
    return static_cast<int>(devices.size());
}

DeviceComboList MakeDeviceComboList(const std::vector<std::string>& devices,
                                    const std::string& currentSelection, DeviceKind kind,
                                    const std::vector<std::string>& exclusions) {
    // The none entry is row 0 before exclusions, so when nothing matches, the selection falls back
    // to it unless it was excluded.
    std::vector<std::string> entries{kind == DeviceKind::Video ? kNoCameraText : kNoMicrophoneText};
    entries.insert(entries.end(), devices.begin(), devices.end());
    if (kind == DeviceKind::Video) {
        // Only the first screen entry is removed.
        auto screen = std::find(entries.begin(), entries.end(), kScreenDeviceName);
        if (screen != entries.end()) entries.erase(screen);
    }
    // Exclusions are compared against raw device names and the none texts, before ToDisplayName
    // runs.
    std::erase_if(entries, [&](const std::string& entry) { return Contains(exclusions, entry); });

    DeviceComboList list;
    int matched = -1;
    for (const std::string& entry : entries) {
        list.rows.push_back(ToDisplayName(entry));
        // There is no break, so a later row with the same text wins; if two devices are shown
        // alike and both match, the second is selected.
        if (list.rows.back() == currentSelection) matched = static_cast<int>(list.rows.size()) - 1;
    }
    if (!list.rows.empty()) list.selectedRow = matched >= 0 ? matched : 0;
    return list;
}

DeviceComboList BuildDeviceComboList(const std::string& currentSelection, DeviceKind kind,
                                     const std::vector<std::string>& exclusions) {
    std::vector<std::string> devices;
    ListCaptureDevices(devices, kind);
    return MakeDeviceComboList(devices, currentSelection, kind, exclusions);
}

std::string ToDeviceName(const std::string& displayText) {
    for (const NameMapping& mapping : kMappings) {
        if (displayText == mapping.displayText) return mapping.deviceName;
    }
    return displayText;
}

std::string ToDisplayName(const std::string& deviceName) {
    for (const NameMapping& mapping : kMappings) {
        // The empty device name of the none entries is skipped, so "" stays "" instead of turning
        // into a none text.
        if (*mapping.deviceName && deviceName == mapping.deviceName) return mapping.displayText;
    }
    return deviceName;
}

bool TestCaptureDevice(const std::string& deviceName, DeviceKind kind) {
    DShowReader reader(deviceName, kind == DeviceKind::Video);
    // The reader is closed right after the attempt, whether or not it opened.
    bool opened = reader.open(false);
    reader.close();
    return opened;
}
