/*
 * Keeps a progress bar showing a microphone level, refreshed every 50 ms by timer_. In listening
 * mode a MicrophoneMonitor on device_ exists only while the page is visible. The event filter
 * opens it on Show and drops it on Hide, and Listen, Follow and Release reset it. Show reads the
 * monitor if there is one, else the followed function, else zero.
 */
#include "ui/record/LiveMicMeter.h"

#include <QEvent>
#include <QWidget>

#include "media/DShowReader.h"
#include "platform/CaptureDevices.h"
#include "record/MicrophoneMonitor.h"
#include "ui/CMyProgressUI.h"

namespace {
constexpr int kMeterIntervalMs = 50;
}

LiveMicMeter::LiveMicMeter(CMyProgressUI* meter, QWidget* page) : meter_(meter), page_(page) {
    // With no bar, neither the filter nor the timer is set up, so Show never runs on a null
    // meter_.
    if (!meter_) return;
    page_->installEventFilter(this);
    connect(&timer_, &QTimer::timeout, this, [this] { Show(); });
    timer_.start(kMeterIntervalMs);
}

LiveMicMeter::~LiveMicMeter() {
    if (meter_) page_->removeEventFilter(this);
}

void LiveMicMeter::Listen(const std::string& device) {
    // The computer's sound becomes empty, so Open does nothing for it.
    device_ = device == kSoundOutputDeviceName ? std::string() : device;
    Close();
    if (page_->isVisible()) Open();
}

void LiveMicMeter::Follow(std::function<double()> level) {
    device_.clear();
    Close();
    follow_ = std::move(level);
}

void LiveMicMeter::SetNoiseSuppression(bool on) {
    suppressNoise_ = on;
    if (monitor_) monitor_->setNoiseSuppression(on);
}

void LiveMicMeter::Release() {
    device_.clear();
    Close();
}

bool LiveMicMeter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ && event->type() == QEvent::Show) Open();
    if (watched == page_ && event->type() == QEvent::Hide) Close();
    return false;
}

void LiveMicMeter::Open() {
    if (!meter_ || device_.empty() || monitor_) return;
    auto microphone = std::make_unique<DShowReader>(device_, false);
    if (!microphone->open(true)) return;  // busy or gone: the meter stays empty
    monitor_ = std::make_unique<MicrophoneMonitor>(std::move(microphone), false);
    monitor_->setNoiseSuppression(suppressNoise_);
    monitor_->Start();
}

void LiveMicMeter::Close() {
    monitor_.reset();
    if (meter_) meter_->setValue(0);
}

void LiveMicMeter::Show() {
    const double level = monitor_ ? monitor_->level() : follow_ ? follow_() : 0;
    meter_->setValue(static_cast<int>(level * meter_->maximum() + 0.5));
}
