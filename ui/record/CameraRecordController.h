#pragma once
// The camera page: a camera shown live and recorded with a microphone into an MP4 file,
// with its own start, pause, resume and stop (no countdown, no control bar).
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "record/CameraRecording.h"
#include "record/SoundChoice.h"
#include "ui/BaseController.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class LiveMicMeter;

class CameraRecordController : public BaseController {
public:
    explicit CameraRecordController(CBaseWnd* window);
    ~CameraRecordController() override;

    void Init() override;
    bool OnClick(TNotifyUI& msg) override;
    bool OnItemSelect(TNotifyUI& msg) override;
    void OnTimer(int timerId) override;

    bool recording() const { return recording_; }
    bool cameraReady() const { return ready_[CameraRecording::kCamera]; }
    bool audioReady() const { return ready_[CameraRecording::kMicrophone]; }

private:
    // Opens the microphone and the computer's sound as the list and the box ask, each only
    // when its choice changed.
    void OpenSoundDevices();
    void OpenDevice(CameraRecording::Device device, const std::string& name);
    void DeviceOpened(CameraRecording::Device device, bool opened);
    void UpdateStart();
    void Start();
    void Pause();
    void Resume();
    void Stop();
    void Close();
    void Finished();
    void SetEditing(bool editable);
    void Warn(const QString& text, const QString& caption = QStringLiteral("Quillcast"));

    QAbstractButton* closeBtn_;
    QAbstractButton* startBtn_;
    QAbstractButton* pauseBtn_;
    QAbstractButton* resumeBtn_;
    QAbstractButton* stopBtn_;
    QAbstractButton* openDirBtn_;
    QLineEdit* fileNameEdit_;
    QLineEdit* savePathEdit_;
    QComboBox* videoCombo_;
    QComboBox* audioCombo_;
    QCheckBox* systemSoundCheck_;  // "同时录制系统声音"
    QCheckBox* noiseSuppressCheck_;  // "麦克风降噪"
    QLabel* timeLabel_;
    // By device: the chosen one is open, or none is chosen.
    bool ready_[CameraRecording::kDeviceCount] = {false, false, false};
    std::optional<SoundDevices> openedSound_;  // the sound devices last asked of the engine
    bool recording_ = false;  // between start and stop, paused or not
    bool stopping_ = false;   // the file is being finished; the page closes when it is
    // Cleared when the page goes; work the engine posts to the UI thread checks it.
    std::shared_ptr<std::atomic<bool>> alive_;
    std::unique_ptr<CameraRecording> engine_;
    // Follows the engine's microphone, which is open as long as the page is.
    std::unique_ptr<LiveMicMeter> micMeter_;
};
