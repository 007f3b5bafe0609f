#pragma once
// The microphone test ("test_mic.xml"): the device's name, its sound played back, and a
// level meter showing the peak of what it hears, after noise suppression when the settings
// have it on, as a recording would keep it.
#include <memory>

#include "ui/CBaseWnd.h"

class DShowReader;
class MicrophoneMonitor;

class CTestMicWnd : public CBaseWnd {
    Q_OBJECT
public:
    // microphone: opened with its decoder; the window closes it when it ends.
    CTestMicWnd(std::unique_ptr<DShowReader> microphone, QString deviceName);
    ~CTestMicWnd() override;

    QString GetSkinFile() const override { return QStringLiteral("test_mic.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CTestMicWnd"); }
    void Notify(TNotifyUI& msg) override;

protected:
    // No receiver, no controller: the program's broadcasts do not reach a device test.
    void InitWindow() override;
    void OnTimer(int timerId) override;

private:
    std::unique_ptr<MicrophoneMonitor> monitor_;
    QString deviceName_;
};
