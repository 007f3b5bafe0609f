#pragma once
// The level meter beside a record page's microphone list: shows that sound arrives before a
// recording starts, after noise suppression when the page's box is on, as the recording will
// keep it. It listens to the device itself (screen and slide-show pages) or follows a level
// read elsewhere (the camera page, whose engine has the microphone open already). While the
// page is hidden, and so from the moment a recording starts, it lets the device go: the
// recorder is then its only user, as some devices require.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class CMyProgressUI;
class MicrophoneMonitor;
class QWidget;

// UI thread.
class LiveMicMeter : public QObject {
public:
    // meter: the page's bar (null: nothing is shown and no device is opened); page: the
    // window whose showing and hiding open and close the device.
    LiveMicMeter(CMyProgressUI* meter, QWidget* page);
    ~LiveMicMeter() override;

    // Listens to this device from now on while the page shows; empty or the computer's sound
    // (never cleaned, and not a microphone): nothing.
    void Listen(const std::string& device);
    // Shows the level this gives instead of listening.
    void Follow(std::function<double()> level);
    void SetNoiseSuppression(bool on);
    // Lets the device go until the next Listen (the microphone test needs it for itself).
    void Release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Open();
    void Close();
    void Show();

    CMyProgressUI* meter_;
    QWidget* page_;
    QTimer timer_;
    std::string device_;
    bool suppressNoise_ = false;
    std::unique_ptr<MicrophoneMonitor> monitor_;  // while the page shows a listened device
    std::function<double()> follow_;
};
