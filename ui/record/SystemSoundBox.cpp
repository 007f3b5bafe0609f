/*
 * Sets up and reads the system-sound box. The box is shown only when the audio capture list
 * contains the sound-output device, its checked state comes from the settings, and each toggle is
 * saved at once. A hidden box counts as not wanted, even when it is checked.
 */
#include "ui/record/SystemSoundBox.h"

#include <QCheckBox>

#include <algorithm>
#include <string>
#include <vector>

#include "media/CaptureDevices.h"
#include "platform/CaptureDevices.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"

void SetUpSystemSoundBox(QCheckBox* box) {
    if (!box) return;
    std::vector<std::string> devices;
    ListCaptureDevices(devices, DeviceKind::Audio);
    box->setVisible(std::find(devices.begin(), devices.end(), kSoundOutputDeviceName) != devices.end());
    box->setChecked(DataStore::instance().paramSetting().RecordSystemSound);
    QObject::connect(box, &QCheckBox::toggled, [](bool checked) {
        ParamSetting& param = DataStore::instance().paramSetting();
        param.RecordSystemSound = checked;
        param.Save();
    });
}

bool SystemSoundWanted(const QCheckBox* box) {
    return box && !box->isHidden() && box->isChecked();
}
