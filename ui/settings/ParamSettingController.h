#pragma once
// The general parameters page: record and edit folders, the default microphone and camera
// (stored as the texts the drop-downs show), their tests, and saving.
#include "ui/BaseController.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;

class ParamSettingController : public BaseController {
public:
    explicit ParamSettingController(CBaseWnd* window);
    bool OnClick(TNotifyUI& msg) override;

    // Puts the stored parameters into the controls (device lists as present now).
    void load();

private:
    void chooseFolder(QLineEdit* edit);
    void checkVideoDevice();
    void checkAudioDevice();
    void save();
    int Say(const QString& text) const;

    QLineEdit* recordDirEdit_;
    QAbstractButton* openRecordDirBtn_;
    QLineEdit* editDirEdit_;
    QAbstractButton* openEditDirBtn_;
    QComboBox* audioDeviceCombo_;
    QAbstractButton* checkAudioDeviceBtn_;
    QComboBox* videoDeviceCombo_;
    QAbstractButton* checkVideoDeviceBtn_;
    QAbstractButton* saveSettingBtn_;
};
