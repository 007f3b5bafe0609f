/*
 * The slide-show record page. The user picks a presentation file, and Start checks it and the
 * output, starts the slide show, then closes the page and hands a new recorder to the program by
 * broadcast. Any other click goes to RecordPageBase.
 */
#include "ui/record/PPTRecordController.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>

#include "core/BroadcastCenter.h"
#include "platform/SlideShow.h"
#include "record/DSRecorder.h"
#include "ui/CBaseWnd.h"
#include "ui/FileDialogs.h"

PPTRecordController::PPTRecordController(CBaseWnd* window)
    : RecordPageBase(window, "录PPT"),
      openPptBtn_(TakeControl<QAbstractButton>("openPptBtn")),
      pptNameLabel_(FindControl<QLabel>("pptNameLabel")),
      closeBtn_(TakeControl<QAbstractButton>("closeBtn")) {}

bool PPTRecordController::OnClick(TNotifyUI& msg) {
    if (msg.pSender == startRecordBtn_) {
        Start();
    } else if (msg.pSender == closeBtn_) {
        window()->Close(0);
    } else if (msg.pSender == openPptBtn_) {
        if (auto path = ChooseFile(window(), kPowerPointFileFilter)) {
            presentation_ = *path;
            pptNameLabel_->setText(QFileInfo(QString::fromStdString(presentation_)).fileName());
        }
    } else {
        return RecordPageBase::OnClick(msg);
    }
    return false;
}

void PPTRecordController::Start() {
    if (presentation_.empty()) {
        Warn("请先选择PPT文件");
        return;
    }
    std::string outputPath;
    if (!CheckOutput(&outputPath)) return;
    // The slide show starts before the page closes, so a failure leaves the page open with a
    // warning.
    if (!StartSlideShow(presentation_)) {
        Warn("Couldn't start PowerPoint.");
        return;
    }
    // Devices and the noise choice are read before Close(1), while the page is still open.
    const SoundDevices sound = ChosenSoundDevices();
    window()->Close(1);
    auto* recorder = new DSRecorder(outputPath, sound.first, "");
    recorder->secondAudioDeviceName = sound.second;
    recorder->suppressMicrophoneNoise = NoiseSuppressionChosen();
    RememberMicrophone();
    BroadcastCenter::instance().Send(StartRecord, recorder);
}
