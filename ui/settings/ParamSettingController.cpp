/*
 * Runs the general parameters page. load fills the folder edits and the device drop-downs from
 * DataStore's ParamSetting, and OnClick routes the folder, test and save buttons. Every control
 * pointer can be null when the skin lacks that control, and each use checks it. save checks both
 * folders before it assigns anything to the stored setting.
 */
#include "ui/settings/ParamSettingController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include "app/PathUtil.h"
#include "media/CaptureDevices.h"
#include "media/DShowReader.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"
#include "ui/DeviceCombo.h"
#include "ui/FileDialogs.h"
#include "ui/record/CTestCameraWnd.h"
#include "ui/record/TestMicrophone.h"
#include "ui/toolkit/MessageBox.h"

ParamSettingController::ParamSettingController(CBaseWnd* window)
    : BaseController(window),
      recordDirEdit_(TakeControl<QLineEdit>("recordDirEdit")),
      openRecordDirBtn_(TakeControl<QAbstractButton>("openRecordDirBtn")),
      editDirEdit_(TakeControl<QLineEdit>("editDirEdit")),
      openEditDirBtn_(TakeControl<QAbstractButton>("openEditDirBtn")),
      audioDeviceCombo_(TakeControl<QComboBox>("audioDeviceCombo")),
      checkAudioDeviceBtn_(TakeControl<QAbstractButton>("checkAudioDeviceBtn")),
      videoDeviceCombo_(TakeControl<QComboBox>("videoDeviceCombo")),
      checkVideoDeviceBtn_(TakeControl<QAbstractButton>("checkVideoDeviceBtn")),
      saveSettingBtn_(TakeControl<QAbstractButton>("saveSettingBtn")) {
    load();
}

void ParamSettingController::load() {
    const ParamSetting& stored = DataStore::instance().paramSetting();
    if (recordDirEdit_) recordDirEdit_->setText(QString::fromStdString(stored.RecordDir));
    if (editDirEdit_) editDirEdit_->setText(QString::fromStdString(stored.EditDir));
    // The stored device texts select the matching entries; video is filled before audio.
    FillDeviceCombo(videoDeviceCombo_, stored.DefaultVideoDevice, DeviceKind::Video);
    FillDeviceCombo(audioDeviceCombo_, stored.DefaultAudioDevice, DeviceKind::Audio);
}

bool ParamSettingController::OnClick(TNotifyUI& msg) {
    QWidget* sender = msg.pSender;
    if (!sender) return false;
    if (sender == openRecordDirBtn_) chooseFolder(recordDirEdit_);
    else if (sender == openEditDirBtn_) chooseFolder(editDirEdit_);
    else if (sender == checkVideoDeviceBtn_) checkVideoDevice();
    else if (sender == checkAudioDeviceBtn_) checkAudioDevice();
    else if (sender == saveSettingBtn_) save();
    // Every click returns false, whether or not a button matched.
    return false;
}

// Returns ShowMessage's result, although every caller here ignores it.
int ParamSettingController::Say(const QString& text) const {
    return ShowMessage(window(), text, QStringLiteral("Quillcast"));
}

void ParamSettingController::chooseFolder(QLineEdit* edit) {
    if (!edit) return;
    // An empty optional, meaning no folder was chosen, leaves the edit unchanged.
    if (std::optional<std::string> folder = ChooseFolder(window()))
        edit->setText(QString::fromStdString(*folder));
}

void ParamSettingController::checkVideoDevice() {
    if (!videoDeviceCombo_) return;
    // The placeholder entry means no camera, so no test window is opened.
    if (videoDeviceCombo_->currentText() == QString::fromUtf8(kNoCameraText)) {
        Say(QStringLiteral("未选择视频输入设备"));
        return;
    }
    auto camera = std::make_unique<DShowReader>(ToDeviceName(videoDeviceCombo_->currentText().toStdString()), true);
    // Any open failure is reported as the camera being busy in another program.
    if (!camera->open(true)) {
        Say(QStringLiteral("摄像头正在被其他程序占用，请先关闭占用程序"));
        return;
    }
    // ShowModalChild blocks until the test window closes; the window owns the camera and is
    // destroyed when this function returns.
    CTestCameraWnd test(std::move(camera));  // closes the camera when it ends
    window()->ShowModalChild(&test);
}

void ParamSettingController::checkAudioDevice() {
    if (audioDeviceCombo_) TestMicrophone(window(), audioDeviceCombo_->currentText());
}

void ParamSettingController::save() {
    // A missing edit yields an empty folder.
    const std::string recordDir = recordDirEdit_ ? recordDirEdit_->text().toStdString() : "";
    const std::string editDir = editDirEdit_ ? editDirEdit_->text().toStdString() : "";
    // The record folder is checked first; a failure stops there, so the edit folder is not checked
    // and nothing is stored. An empty folder is not created, but it is still passed to
    // CanWriteToFolder.
    for (const std::string& folder : {recordDir, editDir}) {
        // A folder typed that does not exist yet is made, as the record pages make theirs.
        if (!folder.empty()) CreateDirectories(folder);
        if (!CanWriteToFolder(folder)) {
            Say(QString::fromStdString(folder) + QStringLiteral(" 没有写权限"));
            return;
        }
    }
    // Fields are assigned through a reference, so the in-memory setting changes even when Save
    // then fails.
    ParamSetting& stored = DataStore::instance().paramSetting();
    stored.RecordDir = recordDir;
    stored.EditDir = editDir;
    // Devices are stored as the displayed texts, including the no-camera placeholder when that
    // entry is selected.
    if (audioDeviceCombo_) stored.DefaultAudioDevice = audioDeviceCombo_->currentText().toStdString();
    if (videoDeviceCombo_) stored.DefaultVideoDevice = videoDeviceCombo_->currentText().toStdString();
    // A failed write keeps the old file; saying "saved" then would be a lie.
    Say(stored.Save() ? QStringLiteral("已保存参数设置") : QStringLiteral("参数设置保存失败"));
}
