/*
 * Drives the camera page around one CameraRecording engine. Init fills the device lists, builds
 * the engine with its callbacks and opens the camera, the microphone and the system sound. Each
 * open reports back through DeviceOpened, and Start is enabled only while every device in ready_
 * is ready and nothing is recording. Start, Pause, Resume and Stop switch the buttons and a
 * half-second clock timer and call the engine; once the engine reports it has stopped, Finished
 * closes the page. Engine reports are posted to the UI thread, guarded by a shared alive flag that
 * the destructor clears.
 */
#include "ui/record/CameraRecordController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

#include "core/UiDispatcher.h"
#include "media/CaptureDevices.h"
#include "media/MediaHelpers.h"
#include "record/CameraRecording.h"
#include "record/RecordChecks.h"
#include "record/SoundChoice.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"
#include "ui/CBaseWnd.h"
#include "ui/DeviceCombo.h"
#include "ui/FileDialogs.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/CMyProgressUI.h"
#include "ui/record/LiveMicMeter.h"
#include "ui/record/NoiseSuppressionBox.h"
#include "ui/record/SystemSoundBox.h"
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
      systemSoundCheck_(FindControl<QCheckBox>("systemSoundCheck")),
      noiseSuppressCheck_(FindControl<QCheckBox>("noiseSuppressCheck")),
      timeLabel_(FindControl<QLabel>("timeLabel")),
      alive_(std::make_shared<std::atomic<bool>>(true)) {}

// The engine finishes a recording in progress and stops every thread before the view goes.
CameraRecordController::~CameraRecordController() {
    // The meter goes first because its followed function calls engine_. The flag is cleared before
    // the engine is destroyed, so anything the engine posts while finishing is dropped on the UI
    // thread instead of reaching this controller.
    micMeter_.reset();
    alive_->store(false);
    engine_.reset();
}

void CameraRecordController::Init() {
    const ParamSetting& settings = DataStore::instance().paramSetting();
    fileNameEdit_->setText(QString::fromStdString(MakeTimestampName("录摄像头")));
    savePathEdit_->setText(QString::fromStdString(settings.RecordDir));
    FillDeviceCombo(videoCombo_, settings.DefaultVideoDevice, DeviceKind::Video,
                    {kScreenDeviceName, kNoCameraText});
    FillDeviceCombo(audioCombo_, PreferredMicrophone(settings.DefaultAudioDevice), DeviceKind::Audio,
                    {kSoundOutputDeviceName, kNoMicrophoneText});
    SetUpSystemSoundBox(systemSoundCheck_);
    // Until the engine exists, and on a page whose devices are missing, a toggle only saves the
    // setting.
    SetUpNoiseSuppressionBox(noiseSuppressCheck_, [this](bool on) {
        if (engine_) engine_->SetNoiseSuppression(on);
    });
    pauseBtn_->hide();
    resumeBtn_->hide();
    stopBtn_->setEnabled(false);
    UpdateStart();
    // An empty camera list is reported before an empty microphone list; either one closes the
    // page.
    const char* missing = videoCombo_->count() == 0 ? "未发现摄像头设备"
                          : audioCombo_->count() == 0 ? "未发现录音设备" : nullptr;
    if (missing) {
        // Once the page runs: a close before its loop starts would not end it.
        QTimer::singleShot(0, window(), [this, text = QString::fromUtf8(missing)] {
            Warn(text);
            window()->Close(0);
        });
        // Without an engine the page only waits to close, and OnItemSelect ignores list changes.
        return;
    }
    // Each posted task holds its own copy of the flag, so it can still read it after the
    // controller is gone and then skips f.
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    auto onUi = [this, alive](std::function<void()> f) {
        RunOnUiThread([alive, f = std::move(f)] {
            if (alive->load()) f();
        });
    };
    CameraRecording::Events events;
    events.deviceOpened = [this, onUi](CameraRecording::Device device, bool opened) {
        onUi([this, device, opened] { DeviceOpened(device, opened); });
    };
    auto* view = FindControl<CSDLPlayerViewUI>("videoPlayer");
    // Pictures are not posted: the view is called straight from the engine's callback, and a page
    // without the view drops them.
    events.showPicture = [view](AVFrame* picture) {
        if (view) view->showFrame(picture);
    };
    events.stopped = [this, onUi](const std::string&, bool) { onUi([this] { Finished(); }); };
    engine_ = std::make_unique<CameraRecording>(std::move(events));
    // Given to the engine before any device is opened.
    engine_->SetNoiseSuppression(NoiseSuppressionWanted(noiseSuppressCheck_));
    micMeter_ = std::make_unique<LiveMicMeter>(FindControl<CMyProgressUI>("micLevelMeter"), window());
    // The engine already holds the microphone open, so the meter reads its level instead of
    // opening the device a second time.
    micMeter_->Follow([this] { return engine_->microphoneLevel(); });
    OpenDevice(CameraRecording::kCamera, ToDeviceName(videoCombo_->currentText().toStdString()));
    OpenSoundDevices();
    if (systemSoundCheck_)
        QObject::connect(systemSoundCheck_, &QCheckBox::toggled, window(), [this] { OpenSoundDevices(); });
}

void CameraRecordController::OpenSoundDevices() {
    // The first of the pair goes to the microphone and the second to the computer's sound. Ticking
    // the system-sound box changes only the second, so only kSystemSound is reopened, and the open
    // microphone and its ready flag stay as they are.
    const SoundDevices chosen = ChooseSoundDevices(ToDeviceName(audioCombo_->currentText().toStdString()),
                                                   SystemSoundWanted(systemSoundCheck_), kSoundOutputDeviceName);
    // The first time every device is opened; afterwards only a changed choice.
    if (!openedSound_ || chosen.first != openedSound_->first)
        OpenDevice(CameraRecording::kMicrophone, chosen.first);
    if (!openedSound_ || chosen.second != openedSound_->second)
        OpenDevice(CameraRecording::kSystemSound, chosen.second);
    openedSound_ = chosen;
}

void CameraRecordController::OpenDevice(CameraRecording::Device device, const std::string& name) {
    // Clearing the flag first keeps Start disabled until DeviceOpened reports this open.
    ready_[device] = false;
    engine_->Open(device, name);
    UpdateStart();
}

bool CameraRecordController::OnItemSelect(TNotifyUI& msg) {
    // Returns true for notifications it leaves alone, false once it has acted.
    if (!engine_) return true;
    if (msg.pSender == videoCombo_)
        OpenDevice(CameraRecording::kCamera, ToDeviceName(videoCombo_->currentText().toStdString()));
    else if (msg.pSender == audioCombo_)
        OpenSoundDevices();
    else
        return true;
    return false;
}

void CameraRecordController::DeviceOpened(CameraRecording::Device device, bool opened) {
    ready_[device] = opened;
    // A failed open leaves its flag false, so Start stays disabled until another choice opens.
    if (!opened) {
        switch (device) {
        case CameraRecording::kCamera:
            Warn(QStringLiteral("摄像头正在被其他程序占用，请先关闭占用程序"), QStringLiteral("警告"));
            break;
        case CameraRecording::kMicrophone: Warn(QStringLiteral("麦克风正在被其他程序占用，请先关闭占用程序")); break;
        default: Warn(QStringLiteral("音频设备打开失败")); break;
        }
    }
    UpdateStart();
}

void CameraRecordController::UpdateStart() {
    // Every device must report ready. With camera and microphone open but the system-sound open
    // failed, Start stays disabled.
    const bool ready = std::all_of(std::begin(ready_), std::end(ready_), [](bool r) { return r; });
    startBtn_->setEnabled(ready && !recording_);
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
    // A non-empty result is the text to show; otherwise outputPath has been filled.
    const std::string problem = CheckOutputFile(fileNameEdit_->text().toStdString(),
                                                savePathEdit_->text().toStdString(), &outputPath);
    if (!problem.empty()) {
        Warn(QString::fromStdString(problem));
        return;
    }
    // -1 means the camera list has no current entry.
    if (videoCombo_->currentIndex() < 0) {
        Warn(QStringLiteral("请选择摄像头"));
        return;
    }
    std::string error;
    if (!engine_->Start(outputPath, &error)) {
        Warn(QString::fromStdString(error));
        return;
    }
    // The microphone choice is remembered only once the engine has actually started.
    RememberMicrophoneChoice(audioCombo_);
    recording_ = true;
    startBtn_->hide();
    pauseBtn_->show();
    stopBtn_->setEnabled(true);
    // The lists, file name, folder and system-sound box are locked while recording. The noise box
    // stays usable, and its toggle reaches the running engine.
    SetEditing(false);
    // A 500 ms tick keeps the shown seconds at most half a second late.
    window()->SetTimer(kClockTimer, 500);
}

void CameraRecordController::Pause() {
    // The clock is killed so the shown time freezes while paused; Resume starts it again.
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
    // A second stop does nothing while the first is finishing.
    if (!recording_ || stopping_) return;
    stopping_ = true;
    window()->KillTimer(kClockTimer);
    pauseBtn_->hide();
    resumeBtn_->hide();
    startBtn_->show();
    stopBtn_->setEnabled(false);
    // Start is shown but disabled, since the page closes from Finished rather than allowing a new
    // recording.
    startBtn_->setEnabled(false);
    engine_->Stop();
}

// UI thread, once the engine has ended the recording: list what was kept and close the page.
// path: the file, or empty when nothing of it could be kept.
// The engine has listed the file and told the user of any failure.
void CameraRecordController::Finished() {
    recording_ = false;
    window()->Close(1);
}

void CameraRecordController::Close() {
    if (stopping_) return;  // closes by itself once the file is finished
    if (!recording_) {
        window()->Close(0);
        return;
    }
    // On OK the recording stops and the page closes later through Finished; Cancel keeps
    // recording.
    if (ShowMessage(window(), QStringLiteral("正在录制，是否停止录制？"), QStringLiteral("Quillcast"),
                    MessageButtons::OkCancel) == kMessageOk)
        Stop();
}

void CameraRecordController::OnTimer(int timerId) {
    if (timerId != kClockTimer) return;
    const int64_t elapsed = engine_->elapsedMs();
    if (elapsed < 0) return;
    // Example: 3725400 ms gives 3725 s, shown as 1:02:05.
    const int64_t seconds = elapsed / 1000;
    timeLabel_->setText(QString::asprintf("%d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                                          int(seconds % 60)));
}

void CameraRecordController::SetEditing(bool editable) {
    for (QWidget* control : std::initializer_list<QWidget*>{videoCombo_, audioCombo_, fileNameEdit_,
                                                             savePathEdit_, openDirBtn_})
        control->setEnabled(editable);
    if (systemSoundCheck_) systemSoundCheck_->setEnabled(editable);
}

void CameraRecordController::Warn(const QString& text, const QString& caption) {
    ShowMessage(window(), text, caption);
}
