/*
 * Runs the screen recording page. Init restores the last area and the camera placement from the
 * settings. Choosing the area option opens the on-screen selection, and choosing full screen drops
 * the area. Start checks the output, the area size, the camera and both sound devices in that
 * order, and stops at the first failure with the page still open. Only after every check passes
 * does it close the page, build a DSRecorder and broadcast it with StartRecord. area_ and
 * selecting_ are shared between the selection handlers.
 */
#include "ui/record/ScreenRecordController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "core/BroadcastCenter.h"
#include "media/CaptureDevices.h"
#include "media/MediaHelpers.h"
#include "record/DSRecorder.h"
#include "record/RecordChecks.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"
#include "store/PipSetting.h"
#include "ui/CBaseWnd.h"
#include "ui/DeviceCombo.h"
#include "ui/record/CCameraSettingWnd.h"
#include "ui/record/CScreenSelectWnd.h"
#include "ui/record/PrimaryScreen.h"

namespace {

const char kCameraBusy[] = "摄像头正在被其他程序占用，请先关闭占用程序";
const char kMicrophoneBusy[] = "麦克风正在被其他程序占用，请先关闭占用程序";
constexpr int kDefaultAreaSize = 200;  // an empty size edit's value for the selection

// Falls back when the text is not a number: "" gives 200 and "640" gives 640. The validator lets
// "0" through, which gives 0.
int SizeOr(const QLineEdit* edit, int fallback) {
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? value : fallback;
}

// The area last written by RememberArea.
AreaRect RememberedArea() {
    const ParamSetting& param = DataStore::instance().paramSetting();
    return {param.RecordAreaX, param.RecordAreaY, param.RecordAreaWidth, param.RecordAreaHeight};
}

// A remembered area is only offered again while it still lies on the screen: the teacher
// may have changed the resolution or unplugged a monitor since.
bool OnScreen(const AreaRect& area) {
    // On a 1920 by 1080 screen, an area at left 1800 with width 200 ends at 2000, past 1920, so it
    // is not offered.
    const QSize screen = PrimaryScreenSize();
    return area.width > 0 && area.height > 0 && area.left >= 0 && area.top >= 0 &&
           area.left + area.width <= screen.width() && area.top + area.height <= screen.height();
}

}  // namespace

ScreenRecordController::ScreenRecordController(CBaseWnd* window)
    : RecordPageBase(window, "录屏"),
      fullScreenOption_(TakeControl<QAbstractButton>("fullScreenOption")),
      partScreenOption_(TakeControl<QAbstractButton>("partScreenOption")),
      widthEdit_(TakeControl<QLineEdit>("widthEdit")),
      heightEdit_(TakeControl<QLineEdit>("heightEdit")),
      videoCombo_(TakeControl<QComboBox>("videoCombo")),
      settingCameraBtn_(TakeControl<QAbstractButton>("settingCameraBtn")),
      closeBtn_(TakeControl<QAbstractButton>("closeBtn")) {}

void ScreenRecordController::Init() {
    RecordPageBase::Init();
    // Allows up to four digits, so at most 9999. Each validator is parented to its edit and is
    // deleted with it.
    for (QLineEdit* edit : {widthEdit_, heightEdit_})
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), edit));
    FillDeviceCombo(videoCombo_, DataStore::instance().paramSetting().DefaultVideoDevice,
                    DeviceKind::Video);
    const PipSetting& setting = DataStore::instance().pipSetting();
    // A copy of the stored picture-in-picture setting. EditPip changes only this copy, and it goes
    // only into the recorder.
    pip_ = {setting.Position, setting.LeftRightPadding, setting.TopBottomPadding, setting.WidthRatio};
    RestoreArea();
}

// The sizes are put back even when the last recording was full screen; the area mode and its frame
// come back only when RecordPartScreen is set.
void ScreenRecordController::RestoreArea() {
    const AreaRect remembered = RememberedArea();
    if (!OnScreen(remembered)) return;
    widthEdit_->setText(QString::number(remembered.width));
    heightEdit_->setText(QString::number(remembered.height));
    if (!DataStore::instance().paramSetting().RecordPartScreen) return;
    // With selecting_ set, OnSelectChanged skips SelectArea, so opening the page does not start a
    // selection.
    selecting_ = true;  // the option is set from the settings, not chosen by a click
    partScreenOption_->setChecked(true);
    selecting_ = false;
    area_ = remembered;
    BroadcastCenter::instance().Send(ShowAreaFrame, new AreaRect(remembered));
}

// Full screen clears RecordPartScreen and leaves the old coordinates stored, ready for RestoreArea
// to offer again.
void ScreenRecordController::RememberArea() const {
    ParamSetting& param = DataStore::instance().paramSetting();
    param.RecordPartScreen = area_.has_value();
    if (area_) {
        param.RecordAreaX = area_->left;
        param.RecordAreaY = area_->top;
        param.RecordAreaWidth = area_->width;
        param.RecordAreaHeight = area_->height;
    }
    param.Save();
}

bool ScreenRecordController::OnClick(TNotifyUI& msg) {
    if (msg.pSender == startRecordBtn_) Start();
    else if (msg.pSender == closeBtn_) Close();
    else if (msg.pSender == settingCameraBtn_) EditPip();
    else return RecordPageBase::OnClick(msg);
    return false;
}

bool ScreenRecordController::OnSelectChanged(TNotifyUI& msg) {
    if (!msg.wParam) return false;  // the option that lost its selection
    // selecting_ keeps a programmatic check of this option, or one made during a running
    // selection, from starting another selection.
    if (msg.pSender == partScreenOption_ && !selecting_) {
        SelectArea();
    } else if (msg.pSender == fullScreenOption_) {
        area_.reset();
        BroadcastCenter::instance().Send(HideAreaFrame);
    }
    return false;
}

// The other windows are hidden while the area is chosen and shown again afterwards, whether the
// selection succeeds or not.
void ScreenRecordController::SelectArea() {
    selecting_ = true;
    BroadcastCenter& center = BroadcastCenter::instance();
    center.Send(HideWindows);
    const int width = SizeOr(widthEdit_, kDefaultAreaSize);
    const int height = SizeOr(heightEdit_, kDefaultAreaSize);
    const QSize screen = PrimaryScreenSize();
    // The last area comes back where it was; a size typed since is offered centred.
    AreaRect start = RememberedArea();
    // For example, edits of 640 by 360 on a 1920 by 1080 screen with a different remembered size
    // give a start of (640, 360, 640, 360), since (1920-640)/2 = 640 and (1080-360)/2 = 360.
    if (!OnScreen(start) || start.width != width || start.height != height)
        start = {(screen.width() - width) / 2, (screen.height() - height) / 2, width, height};
    const std::optional<AreaRect> chosen =
        CScreenSelectWnd::Select(start.left, start.top, start.width, start.height);
    if (chosen) {
        area_ = chosen;
        // The chosen size goes back into the edits, which CheckAreaSize later reads in Start.
        widthEdit_->setText(QString::number(chosen->width));
        heightEdit_->setText(QString::number(chosen->height));
        center.Send(ShowAreaFrame, new AreaRect(*chosen));
    } else {
        // A cancelled selection puts the page back on full screen with no area.
        area_.reset();
        fullScreenOption_->setChecked(true);
    }
    center.Send(ShowWindows);
    selecting_ = false;
}

std::string ScreenRecordController::CameraDeviceName() const {
    return ToDeviceName(videoCombo_->currentText().toStdString());
}

// The camera must be chosen and openable before the placement dialog opens. Only a result of 1
// takes the dialog's working copy; otherwise pip_ stays as it was.
void ScreenRecordController::EditPip() {
    const std::string camera = CameraDeviceName();
    if (camera.empty()) {
        Warn("请选择摄像头");
        return;
    }
    if (!TestCaptureDevice(camera, DeviceKind::Video)) {
        Warn(kCameraBusy);
        return;
    }
    auto* dialog = new CCameraSettingWnd(pip_, camera);
    if (window()->ShowModalChild(dialog) == 1) pip_ = dialog->working();
    delete dialog;
}

void ScreenRecordController::Start() {
    std::string outputPath;
    if (!CheckOutput(&outputPath)) return;
    const bool part = partScreenOption_->isChecked();
    if (part) {
        const std::string problem = CheckAreaSize(widthEdit_->text().toStdString(),
                                                  heightEdit_->text().toStdString());
        if (!problem.empty()) {
            Warn(problem);
            return;
        }
    }
    const std::string camera = CameraDeviceName();
    // A camera is optional: an empty name skips the test and records without picture-in-picture.
    if (!camera.empty() && !TestCaptureDevice(camera, DeviceKind::Video)) {
        Warn(kCameraBusy);
        return;
    }
    const SoundDevices sound = ChosenSoundDevices();
    for (const std::string& device : {sound.first, sound.second}) {
        // Each sound device is tested only when it is named, so an empty second device (no
        // computer sound) is skipped.
        if (!device.empty() && !TestCaptureDevice(device, DeviceKind::Audio)) {
            Warn(kMicrophoneBusy);
            return;
        }
    }
    // Closes with 1 here, while Close uses 0.
    window()->Close(1);
    auto* recorder = new DSRecorder(outputPath, sound.first, camera);
    recorder->secondAudioDeviceName = sound.second;
    recorder->suppressMicrophoneNoise = NoiseSuppressionChosen();
    // Only the area mode with a chosen area sets the crop; without it the recorder gets no crop
    // values.
    if (part && area_) {
        recorder->cropX = area_->left;
        recorder->cropY = area_->top;
        recorder->cropWidth = area_->width;
        recorder->cropHeight = area_->height;
    }
    if (!camera.empty()) {
        recorder->pipCorner = pip_.corner;
        recorder->pipOffsetXPercent = pip_.offsetXPercent;
        recorder->pipOffsetYPercent = pip_.offsetYPercent;
        recorder->pipWidthPercent = pip_.widthPercent;
    }
    // The microphone and the area are stored only for a recording that passed every check.
    RememberMicrophone();
    RememberArea();
    BroadcastCenter::instance().Send(StartRecord, recorder);
}

// The area frame is shown only in area mode, so it is hidden only then.
void ScreenRecordController::Close() {
    if (partScreenOption_->isChecked()) BroadcastCenter::instance().Send(HideAreaFrame);
    window()->Close(0);
}
