#pragma once
// Filling the device drop-downs of the recording and settings pages.
#include <string>
#include <vector>

#include "platform/CaptureDevices.h"

class QComboBox;

// Empties the combo, fills it with the kind's "none" entry and the devices present now
// (without the exclusions) under their shown names, each row 30 pixels high, and selects
// the last row showing currentSelection, else row 0. UI thread.
void FillDeviceCombo(QComboBox* combo, const std::string& currentSelection, DeviceKind kind,
                     const std::vector<std::string>& exclusions = {});
// The same from a list that is already known (device names in enumeration order).
void FillDeviceCombo(QComboBox* combo, const std::vector<std::string>& devices,
                     const std::string& currentSelection, DeviceKind kind,
                     const std::vector<std::string>& exclusions = {});

// The microphone a recording starts with becomes the default of every record page and of
// the settings page, so that the next lesson starts with it too.
void RememberMicrophoneChoice(const QComboBox* combo);
