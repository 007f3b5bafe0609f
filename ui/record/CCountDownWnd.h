#pragma once
// The countdown before a recording starts or resumes ("record_count_down.xml"): 3, 2, 1 a
// second apart, top-most; once the window is gone the key it was made with is broadcast
// (RecordStarted or RecordResumed), so that its picture is not recorded.
#include "core/BroadcastFilter.h"
#include "ui/CBaseWnd.h"

class CCountDownWnd : public CBaseWnd {
    Q_OBJECT
public:
    explicit CCountDownWnd(BroadcastFilter keyWhenDone) : key_(keyWhenDone) {}

    QString GetSkinFile() const override { return QStringLiteral("record_count_down.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CCountDownWnd"); }
    // Hiding every window before a recording must not hide the countdown.
    bool CanShowHide(bool show) override { return show; }

    int counter() const { return counter_; }

protected:
    void InitWindow() override;
    void OnTimer(int timerId) override;
    bool ClosesOnEscape() const override { return false; }

private:
    BroadcastFilter key_;
    int counter_ = 3;
};
