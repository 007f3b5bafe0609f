#include "ui/record/CameraRecordController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "core/BroadcastCenter.h"
#include "core/EngineFailure.h"
#include "core/UiDispatcher.h"
#include "media/CaptureDevices.h"
#include "media/MediaHelpers.h"
#include "record/CameraRecording.h"
#include "record/RecordChecks.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"
#include "store/RecordHistory.h"
#include "ui/CBaseWnd.h"
#include "ui/DeviceCombo.h"
#include "ui/FileDialogs.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/toolkit/MessageBox.h"

namespace {
constexpr int kClockTimer = 1;
}

CameraRecordController::CameraRecordController(CBaseWnd* window)
    : BaseController(window),
      closeBtn_(TakeControl<QAbstractButton>("closeBtn")),
      startBtn_(TakeControl<QAbstractButton>("startBtn")),
      pauseBtn_(TakeControl<QAbstractButton>("pauseBtn")),
      resumeBtn_(TakeControl<QAbstractButton>("resumeBtn")),
      stopBtn_(TakeControl<QAbstractButton>("stopBtn")),
      openDirBtn_(TakeControl<QAbstractButton>("openDirBtn")),
      fileNameEdit_(TakeControl<QLineEdit>("fileNameEdit")),
      savePathEdit_(TakeControl<QLineEdit>("savePathEdit")),
      videoCombo_(TakeControl<QComboBox>("videoCombo")),
      audioCombo_(TakeControl<QComboBox>("audioCombo")),
      timeLabel_(FindControl<QLabel>("timeLabel")),
      alive_(std::make_shared<std::atomic<bool>>(true)) {}

// The engine finishes a recording in progress and stops every thread before the view goes.
CameraRecordController::~CameraRecordController() {
    alive_->store(false);
    engine_.reset();
}

void CameraRecordController::Init() {
    const ParamSetting& settings = DataStore::instance().paramSetting();
    fileNameEdit_->setText(QString::fromStdString(MakeTimestampName("录摄像头")));
    savePathEdit_->setText(QString::fromStdString(settings.RecordDir));
    FillDeviceCombo(videoCombo_, settings.DefaultVideoDevice, DeviceKind::Video,
                    {kScreenDeviceName, kNoCameraText});
    FillDeviceCombo(audioCombo_, settings.DefaultAudioDevice, DeviceKind::Audio,
                    {kSoundOutputDeviceName, kNoMicrophoneText});
    pauseBtn_->hide();
    resumeBtn_->hide();
    stopBtn_->setEnabled(false);
    UpdateStart();
    const char* missing = videoCombo_->count() == 0 ? "未发现摄像头设备"
                          : audioCombo_->count() == 0 ? "未发现录音设备" : nullptr;
    if (missing) {
        // Once the page runs: a close before its loop starts would not end it.
        QTimer::singleShot(0, window(), [this, text = QString::fromUtf8(missing)] {
            Warn(text);
            window()->Close(0);
        });
        return;
    }
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    auto onUi = [this, alive](std::function<void()> f) {
        RunOnUiThread([alive, f = std::move(f)] {
            if (alive->load()) f();
        });
    };
    CameraRecording::Events events;
    events.cameraOpened = [this, onUi](bool opened) { onUi([this, opened] { DeviceOpened(true, opened); }); };
    events.audioOpened = [this, onUi](bool opened) { onUi([this, opened] { DeviceOpened(false, opened); }); };
    auto* view = FindControl<CSDLPlayerViewUI>("videoPlayer");
    events.showPicture = [view](AVFrame* picture) {
        if (view) view->showFrame(picture);
    };
    events.stopped = [this, onUi](const std::string& path, bool finished) {
        onUi([this, path, finished] { Finished(path, finished); });
    };
    engine_ = std::make_unique<CameraRecording>(std::move(events));
    engine_->OpenCamera(ToDeviceName(videoCombo_->currentText().toStdString()));
    engine_->OpenAudio(ToDeviceName(audioCombo_->currentText().toStdString()));
}

bool CameraRecordController::OnItemSelect(TNotifyUI& msg) {
    if (!engine_) return true;
    const std::string name = ToDeviceName(static_cast<QComboBox*>(msg.pSender)->currentText().toStdString());
    if (msg.pSender == videoCombo_) {
        cameraReady_ = false;
        engine_->OpenCamera(name);
    } else if (msg.pSender == audioCombo_) {
        audioReady_ = false;
        engine_->OpenAudio(name);
    } else {
        return true;
    }
    UpdateStart();
    return false;
}

void CameraRecordController::DeviceOpened(bool camera, bool opened) {
    if (camera) cameraReady_ = opened;
    else audioReady_ = opened;
    if (!opened) {
        if (camera) Warn(QStringLiteral("摄像头正在被其他程序占用，请先关闭占用程序"), QStringLiteral("警告"));
        else Warn(QStringLiteral("麦克风正在被其他程序占用，请先关闭占用程序"));
    }
    UpdateStart();
}

void CameraRecordController::UpdateStart() {
    startBtn_->setEnabled(cameraReady_ && audioReady_ && !recording_);
}

bool CameraRecordController::OnClick(TNotifyUI& msg) {
    if (msg.pSender == startBtn_) Start();
    else if (msg.pSender == pauseBtn_) Pause();
    else if (msg.pSender == resumeBtn_) Resume();
    else if (msg.pSender == stopBtn_) Stop();
    else if (msg.pSender == closeBtn_) Close();
    else if (msg.pSender == openDirBtn_) {
        if (auto folder = ChooseFolder(window())) savePathEdit_->setText(QString::fromStdString(*folder));
    } else {
        return true;
    }
    return false;
}

void CameraRecordController::Start() {
    std::string outputPath;
    const std::string problem = CheckOutputFile(fileNameEdit_->text().toStdString(),
                                                savePathEdit_->text().toStdString(), &outputPath);
    if (!problem.empty()) {
        Warn(QString::fromStdString(problem));
        return;
    }
    if (videoCombo_->currentIndex() < 0) {
        Warn(QStringLiteral("请选择摄像头"));
        return;
    }
    std::string error;
    if (!engine_->Start(outputPath, &error)) {
        Warn(QString::fromStdString(error));
        return;
    }
    recording_ = true;
    startBtn_->hide();
    pauseBtn_->show();
    stopBtn_->setEnabled(true);
    SetEditing(false);
    window()->SetTimer(kClockTimer, 500);
}

void CameraRecordController::Pause() {
    window()->KillTimer(kClockTimer);
    pauseBtn_->hide();
    resumeBtn_->show();
    engine_->Pause();
}

void CameraRecordController::Resume() {
    resumeBtn_->hide();
    pauseBtn_->show();
    engine_->Resume();
    window()->SetTimer(kClockTimer, 500);
}

void CameraRecordController::Stop() {
    if (!recording_ || stopping_) return;
    stopping_ = true;
    window()->KillTimer(kClockTimer);
    pauseBtn_->hide();
    resumeBtn_->hide();
    startBtn_->show();
    stopBtn_->setEnabled(false);
    startBtn_->setEnabled(false);
    engine_->Stop();
}

// UI thread, once the engine has finished the file: list it and close the page.
void CameraRecordController::Finished(const std::string& path, bool finished) {
    recording_ = false;
    if (!finished) {
        ReportEngineFailure({EngineFailure::kRecording, "录制的文件未能完成", path});
    } else if (std::optional<RecordItem> item = DataStore::instance().recordHistory().Add(path)) {
        BroadcastCenter::instance().Send(RecordHistoryChanged,
                                         reinterpret_cast<void*>(static_cast<intptr_t>(item->ID)));
    } else {
        ReportEngineFailure({EngineFailure::kRecording, RecordHistory::kFileTimeError, path});
    }
    window()->Close(1);
}

void CameraRecordController::Close() {
    if (stopping_) return;  // closes by itself once the file is finished
    if (!recording_) {
        window()->Close(0);
        return;
    }
    if (ShowMessage(window(), QStringLiteral("正在录制，是否停止录制？"), QStringLiteral("Quillcast"),
                    MessageButtons::OkCancel) == kMessageOk)
        Stop();
}

void CameraRecordController::OnTimer(int timerId) {
    if (timerId != kClockTimer) return;
    const int64_t elapsed = engine_->elapsedMs();
    if (elapsed < 0) return;
    const int64_t seconds = elapsed / 1000;
    timeLabel_->setText(QString::asprintf("%d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                                          int(seconds % 60)));
}

void CameraRecordController::SetEditing(bool editable) {
    for (QWidget* control : std::initializer_list<QWidget*>{videoCombo_, audioCombo_, fileNameEdit_,
                                                             savePathEdit_, openDirBtn_})
        control->setEnabled(editable);
}

void CameraRecordController::Warn(const QString& text, const QString& caption) {
    ShowMessage(window(), text, caption);
}
