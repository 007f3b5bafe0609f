#pragma once
// What the screen and the slide-show pages share: the file name and folder of the
// recording with the folder chooser, the microphone list with its test, its live level
// meter and its noise suppression box, and the checks of the output before a start.
#include <memory>
#include <string>

#include "record/SoundChoice.h"
#include "ui/BaseController.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class LiveMicMeter;

class RecordPageBase : public BaseController {
public:
    // namePrefix: the default file name's prefix ("录屏", "录PPT").
    RecordPageBase(CBaseWnd* window, std::string namePrefix);
    ~RecordPageBase() override;

    void Init() override;
    bool OnClick(TNotifyUI& msg) override;

protected:
    // Shows the first failing check's message; on success *outputPath is the file to record.
    bool CheckOutput(std::string* outputPath);
    // The sound devices to record: the chosen microphone, and the computer's sound when
    // the page's box asks for it.
    SoundDevices ChosenSoundDevices() const;
    // A recording starts: its microphone becomes the default for the next one.
    void RememberMicrophone() const;
    // The "麦克风降噪" box is checked.
    bool NoiseSuppressionChosen() const;
    // A message box over the page, captioned with the program's title.
    void Warn(const std::string& text) const;

    QComboBox* audioCombo_;
    QAbstractButton* startRecordBtn_;

private:
    std::string namePrefix_;
    QLineEdit* fileNameEdit_;
    QLineEdit* savePathEdit_;
    QAbstractButton* openDirBtn_;
    QAbstractButton* testBtn_;
    // "同时录制系统声音", shown only where the computer's sound can be recorded; its state
    // is kept in the settings.
    QCheckBox* systemSoundCheck_;
    QCheckBox* noiseSuppressCheck_;  // "麦克风降噪", kept in the settings
    std::unique_ptr<LiveMicMeter> micMeter_;  // made by Init
};
