#pragma once
// The record-control bar's buttons and its clock: pause, resume and stop are broadcast to
// the main window; minimise and close put the bar away.
#include <cstdint>
#include <functional>

#include "ui/BaseController.h"

class CRecordControlWnd;
class QAbstractButton;
class QLabel;

class RecordControlController : public BaseController {
public:
    RecordControlController(CRecordControlWnd* window, std::function<int64_t()> elapsedMs);

    void Init() override;
    bool OnClick(TNotifyUI& msg) override;
    void OnTimer(int timerId) override;

    void ShowPaused(bool paused);

private:
    void UpdateTime();

    CRecordControlWnd* bar_;
    std::function<int64_t()> elapsedMs_;
    QLabel* recordTimeLabel_;
    bool paused_ = false;
    QAbstractButton* pauseRecordBtn_;
    QAbstractButton* resumeRecordBtn_;
    QAbstractButton* stopRecordBtn_;
    QAbstractButton* minBtn_;
    QAbstractButton* closeBtn_;
};
