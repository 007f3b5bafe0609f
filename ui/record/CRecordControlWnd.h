#pragma once
// The floating record-control bar ("record_control.xml"): the recorded time, pause or
// resume, and stop. Its minimise and close buttons put it away off the screen instead of
// closing it; the main window closes it when the recording resumes or stops.
#include <functional>
#include <memory>

#include "ui/CBaseWnd.h"

class CRecordControlWnd : public CBaseWnd {
    Q_OBJECT
public:
    // elapsedMs: the recorded time to show, read on the UI thread.
    explicit CRecordControlWnd(std::function<int64_t()> elapsedMs);
    ~CRecordControlWnd() override;

    QString GetSkinFile() const override { return QStringLiteral("record_control.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CRecordControlWnd"); }
    // Not hidden or shown with the other windows: it is the user's handle on the recording.
    bool CanShowHide(bool show) override { Q_UNUSED(show); return false; }

    // Shows the bar in front, at `at` when it was put away or is shown for the first time.
    void BringBack(const QPoint& at);
    bool putAway() const { return putAway_; }
    void PutAway();
    // Shows the pause (recording) or the resume button (paused).
    void ShowPaused(bool paused);

protected:
    BaseController* CreateController() override;
    void InitWindow() override;

private:
    class Receiver;
    std::function<int64_t()> elapsedMs_;
    std::unique_ptr<Receiver> receiver_;
    bool putAway_ = false;
    bool placed_ = false;  // shown once: the user may have moved it since
};
