#include "ui/record/RecordPageBase.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "media/CaptureDevices.h"
#include "media/MediaHelpers.h"
#include "platform/CaptureDevices.h"
#include "record/RecordChecks.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"
#include "ui/DeviceCombo.h"
#include "record/SoundChoice.h"
#include "ui/FileDialogs.h"
#include "ui/record/KeyHint.h"
#include "ui/record/SystemSoundBox.h"
#include "ui/record/TestMicrophone.h"
#include "ui/toolkit/MessageBox.h"

RecordPageBase::RecordPageBase(CBaseWnd* window, std::string namePrefix)
    : BaseController(window),
      audioCombo_(TakeControl<QComboBox>("audioCombo")),
      startRecordBtn_(TakeControl<QAbstractButton>("startRecordBtn")),
      namePrefix_(std::move(namePrefix)),
      fileNameEdit_(TakeControl<QLineEdit>("fileNameEdit")),
      savePathEdit_(TakeControl<QLineEdit>("savePathEdit")),
      openDirBtn_(TakeControl<QAbstractButton>("openDirBtn")),
      testBtn_(TakeControl<QAbstractButton>("testBtn")),
      systemSoundCheck_(FindControl<QCheckBox>("systemSoundCheck")) {}

void RecordPageBase::Init() {
    const ParamSetting& settings = DataStore::instance().paramSetting();
    fileNameEdit_->setText(QString::fromStdString(MakeTimestampName(namePrefix_)));
    savePathEdit_->setText(QString::fromStdString(settings.RecordDir));
    FillDeviceCombo(audioCombo_, PreferredMicrophone(settings.DefaultAudioDevice), DeviceKind::Audio);
    AdaptKeyHints(window());
    SetUpSystemSoundBox(systemSoundCheck_);
}

bool RecordPageBase::OnClick(TNotifyUI& msg) {
    if (msg.pSender == openDirBtn_) {
        if (auto folder = ChooseFolder(window())) savePathEdit_->setText(QString::fromStdString(*folder));
        return false;
    }
    if (msg.pSender == testBtn_) {
        TestMicrophone(window(), audioCombo_->currentText());
        return false;
    }
    return true;
}

bool RecordPageBase::CheckOutput(std::string* outputPath) {
    const std::string problem = CheckOutputFile(fileNameEdit_->text().toStdString(),
                                                savePathEdit_->text().toStdString(), outputPath);
    if (problem.empty()) return true;
    Warn(problem);
    return false;
}

void RecordPageBase::RememberMicrophone() const { RememberMicrophoneChoice(audioCombo_); }

SoundDevices RecordPageBase::ChosenSoundDevices() const {
    return ChooseSoundDevices(ToDeviceName(audioCombo_->currentText().toStdString()),
                              SystemSoundWanted(systemSoundCheck_), kSoundOutputDeviceName);
}

void RecordPageBase::Warn(const std::string& text) const {
    ShowMessage(window(), QString::fromStdString(text), QStringLiteral("Quillcast"));
}
