/*
 * Plays back a microphone and meters its level. The constructor wraps the opened reader in a
 * MicrophoneMonitor with the stored noise-suppression setting. InitWindow labels the device,
 * starts the monitor and a 50 ms timer, and OnTimer puts the monitor's level onto the progress
 * bar.
 */
#include "ui/record/CTestMicWnd.h"

#include <QLabel>

#include "media/DShowReader.h"
#include "record/MicrophoneMonitor.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"
#include "ui/CMyProgressUI.h"

namespace {
constexpr int kMeterTimer = 1;
constexpr int kMeterIntervalMs = 50;
}  // namespace

CTestMicWnd::CTestMicWnd(std::unique_ptr<DShowReader> microphone, QString deviceName)
    : monitor_(std::make_unique<MicrophoneMonitor>(std::move(microphone), true)),
      deviceName_(std::move(deviceName)) {
    // The teacher hears and sees what a recording would keep.
    monitor_->setNoiseSuppression(DataStore::instance().paramSetting().MicNoiseSuppression);
}

CTestMicWnd::~CTestMicWnd() { monitor_.reset(); }

void CTestMicWnd::InitWindow() {
    if (auto* label = FindControl<QLabel>("deviceLable"))
        label->setText(QStringLiteral("当前设备：") + deviceName_);
    monitor_->Start();
    SetTimer(kMeterTimer, kMeterIntervalMs);
}

void CTestMicWnd::OnTimer(int timerId) {
    if (timerId != kMeterTimer) return;
    if (auto* meter = FindControl<CMyProgressUI>("progress"))
        meter->setValue(static_cast<int>(monitor_->level() * meter->maximum() + 0.5));
}

void CTestMicWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String(kNotifyClick) && msg.pSender &&
        msg.pSender->objectName() == QLatin1String("closeBtn")) {
        Close(1);
        return;
    }
    CBaseWnd::Notify(msg);
}
