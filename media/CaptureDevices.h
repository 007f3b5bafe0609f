#pragma once
// Capture devices as the pages see them: lists for the device drop-downs, the names shown
// for the pseudo-devices and the "none" entries, and a quick open test.
#include <string>
#include <vector>

#include "platform/CaptureDevices.h"

// Shown names of the pseudo-devices and of the "none" entries.
inline constexpr const char* kScreenDisplayName = "电脑屏幕";
inline constexpr const char* kSoundOutputDisplayName = "电脑音频输出";
inline constexpr const char* kNoCameraText = "不使用摄像头";
inline constexpr const char* kNoMicrophoneText = "不使用麦克风";

// Appends the device names of the kind in enumeration order; returns how many were
// appended (0 when enumeration fails or finds none). Calling thread.
int ListCaptureDevices(std::vector<std::string>& list, DeviceKind kind);

// The rows of a device drop-down and the row to select.
struct DeviceComboList {
    std::vector<std::string> rows;  // display texts, in order
    int selectedRow = -1;           // -1 only when every row was excluded
};

// The drop-down of a kind from an enumerated device list: the kind's "none" entry, then the
// devices; for video without the screen; without every entry named in exclusions (device
// names, or a "none" text); each shown under ToDisplayName. Selects the last row whose text
// is currentSelection, else row 0.
DeviceComboList MakeDeviceComboList(const std::vector<std::string>& devices,
                                    const std::string& currentSelection, DeviceKind kind,
                                    const std::vector<std::string>& exclusions = {});
// The same from the devices present now.
DeviceComboList BuildDeviceComboList(const std::string& currentSelection, DeviceKind kind,
                                     const std::vector<std::string>& exclusions = {});

// Display text to device name: the pseudo-devices' shown names back to theirs, either
// "none" text to "", anything else unchanged. Exact comparisons.
std::string ToDeviceName(const std::string& displayText);
// Device name to display text: the pseudo-devices to their shown names, anything else
// unchanged.
std::string ToDisplayName(const std::string& deviceName);

// Opens the device and closes it again; false when it cannot be opened (missing, or held by
// another program). Blocks the calling thread while the input starts.
bool TestCaptureDevice(const std::string& deviceName, DeviceKind kind);
