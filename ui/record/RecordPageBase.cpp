/*
 * Holds what the recording pages share. Init fills the name, folder and microphone list from the
 * stored settings, sets up the system-sound and noise boxes, and keeps a live level meter
 * listening to the chosen microphone. Subclasses call CheckOutput, ChosenSoundDevices,
 * NoiseSuppressionChosen and RememberMicrophone in their own start. OnClick handles only the
 * folder and test buttons and passes everything else back as unhandled.
 */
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
#include "record/SoundChoice.h"
#include "ui/CMyProgressUI.h"
#include "ui/DeviceCombo.h"
#include "ui/FileDialogs.h"
#include "ui/record/KeyHint.h"
#include "ui/record/LiveMicMeter.h"
#include "ui/record/NoiseSuppressionBox.h"
#include "ui/record/SystemSoundBox.h"
#include "ui/record/TestMicrophone.h"
#include "ui/toolkit/MessageBox.h"

// The two check boxes come from FindControl and may be null; SetUpSystemSoundBox and
// SystemSoundWanted both accept a null box.
RecordPageBase::RecordPageBase(CBaseWnd* window, std::string namePrefix)
    : BaseController(window),
      audioCombo_(TakeControl<QComboBox>("audioCombo")),
      startRecordBtn_(TakeControl<QAbstractButton>("startRecordBtn")),
      namePrefix_(std::move(namePrefix)),
      fileNameEdit_(TakeControl<QLineEdit>("fileNameEdit")),
      savePathEdit_(TakeControl<QLineEdit>("savePathEdit")),
      openDirBtn_(TakeControl<QAbstractButton>("openDirBtn")),
      testBtn_(TakeControl<QAbstractButton>("testBtn")),
      systemSoundCheck_(FindControl<QCheckBox>("systemSoundCheck")),
      noiseSuppressCheck_(FindControl<QCheckBox>("noiseSuppressCheck")) {}

RecordPageBase::~RecordPageBase() = default;

// Order matters here: micMeter_ must exist before the noise box callback and the listen lambda can
// use it, so it is made before both.
void RecordPageBase::Init() {
    const ParamSetting& settings = DataStore::instance().paramSetting();
    fileNameEdit_->setText(QString::fromStdString(MakeTimestampName(namePrefix_)));
    savePathEdit_->setText(QString::fromStdString(settings.RecordDir));
    FillDeviceCombo(audioCombo_, PreferredMicrophone(settings.DefaultAudioDevice), DeviceKind::Audio);
    AdaptKeyHints(window());
    SetUpSystemSoundBox(systemSoundCheck_);
    micMeter_ = std::make_unique<LiveMicMeter>(FindControl<CMyProgressUI>("micLevelMeter"), window());
    SetUpNoiseSuppressionBox(noiseSuppressCheck_, [this](bool on) { micMeter_->SetNoiseSuppression(on); });
    micMeter_->SetNoiseSuppression(NoiseSuppressionChosen());
    // The lambda reads the combo's current text on every call, so it always opens the microphone
    // shown at that moment.
    auto listen = [this] { micMeter_->Listen(ToDeviceName(audioCombo_->currentText().toStdString())); };
    listen();
    // With window() as the context object, the connection is dropped when the window is destroyed;
    // each change of microphone moves the meter to the new device.
    QObject::connect(audioCombo_, &QComboBox::currentIndexChanged, window(), listen);
}

bool RecordPageBase::OnClick(TNotifyUI& msg) {
    if (msg.pSender == openDirBtn_) {
        if (auto folder = ChooseFolder(window())) savePathEdit_->setText(QString::fromStdString(*folder));
        return false;
    }
    if (msg.pSender == testBtn_) {
        micMeter_->Release();  // the test window opens the device itself
        TestMicrophone(window(), audioCombo_->currentText());
        // The modal test has closed by now, so the meter reopens whatever device the combo shows.
        micMeter_->Listen(ToDeviceName(audioCombo_->currentText().toStdString()));
        return false;
    }
    return true;
}

// CheckOutputFile returns an empty string when every check passes and fills *outputPath; any other
// string is the message shown to the user.
bool RecordPageBase::CheckOutput(std::string* outputPath) {
    const std::string problem = CheckOutputFile(fileNameEdit_->text().toStdString(),
                                                savePathEdit_->text().toStdString(), outputPath);
    if (problem.empty()) return true;
    Warn(problem);
    return false;
}

void RecordPageBase::RememberMicrophone() const { RememberMicrophoneChoice(audioCombo_); }

bool RecordPageBase::NoiseSuppressionChosen() const { return NoiseSuppressionWanted(noiseSuppressCheck_); }

// Passes the microphone's device name, whether the computer's sound is wanted, and the name of the
// sound-output device; callers treat an empty member of the result as no device.
SoundDevices RecordPageBase::ChosenSoundDevices() const {
    return ChooseSoundDevices(ToDeviceName(audioCombo_->currentText().toStdString()),
                              SystemSoundWanted(systemSoundCheck_), kSoundOutputDeviceName);
}

void RecordPageBase::Warn(const std::string& text) const {
    ShowMessage(window(), QString::fromStdString(text), QStringLiteral("Quillcast"));
}
