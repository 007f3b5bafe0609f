/*
 * Drives the record-control bar. Clicks on pause, resume and stop become broadcasts, and minimise
 * or close put the bar away. A half-second timer refreshes the clock label from the elapsed-time
 * callback the owner passes in. ShowPaused is called from outside to swap the pause and resume
 * buttons and change the clock's wording. paused_ is the state ShowPaused and UpdateTime share,
 * and the clock only starts ticking once Init has run.
 */
#include "ui/record/RecordControlController.h"

#include <QAbstractButton>
#include <QLabel>

#include "core/BroadcastCenter.h"
#include "record/RecordCycle.h"
#include "ui/record/CRecordControlWnd.h"

namespace {
// The only timer this controller sets; OnTimer ignores every other id.
constexpr int kClockTimer = 1;
}

RecordControlController::RecordControlController(CRecordControlWnd* window,
                                                 std::function<int64_t()> elapsedMs)
    : BaseController(window),
      bar_(window),
      elapsedMs_(std::move(elapsedMs)),
      recordTimeLabel_(FindControl<QLabel>("recordTimeLabel")),
      pauseRecordBtn_(TakeControl<QAbstractButton>("pauseRecordBtn")),
      resumeRecordBtn_(TakeControl<QAbstractButton>("resumeRecordBtn")),
      stopRecordBtn_(TakeControl<QAbstractButton>("stopRecordBtn")),
      minBtn_(TakeControl<QAbstractButton>("minBtn")),
      closeBtn_(TakeControl<QAbstractButton>("closeBtn")) {}

void RecordControlController::Init() {
    UpdateTime();
    // Twice a second, so that the shown seconds never skip one.
    window()->SetTimer(kClockTimer, 500);
}

// Returns false for a click it handled and true to let the click go on to other handlers.
bool RecordControlController::OnClick(TNotifyUI& msg) {
    BroadcastCenter& center = BroadcastCenter::instance();
    // Resume sends the same StartRecord message a page's start sends, but with a null payload
    // instead of a recorder.
    if (msg.pSender == pauseRecordBtn_) center.Send(PauseRecord);
    else if (msg.pSender == resumeRecordBtn_) center.Send(StartRecord, nullptr);
    else if (msg.pSender == stopRecordBtn_) center.Send(StopRecord);
    else if (msg.pSender == minBtn_ || msg.pSender == closeBtn_) bar_->PutAway();
    else return true;
    return false;
}

void RecordControlController::OnTimer(int timerId) {
    if (timerId == kClockTimer) UpdateTime();
}

void RecordControlController::UpdateTime() {
    // The label is looked up with FindControl and may be missing, in which case the clock simply
    // stays blank.
    if (!recordTimeLabel_) return;
    const int64_t elapsed = elapsedMs_();
    // Paused must not look like recording: the words say it and the red dot goes.
    recordTimeLabel_->setText(paused_ ? QStringLiteral("已暂停　") + QString::fromStdString(FormatElapsedTime(elapsed))
                                      : QString::fromStdString(FormatRecordedTime(elapsed)));
}

// Exactly one of the pause and resume buttons stays visible, and the time is redrawn at once
// instead of waiting up to 500 ms for the next tick.
void RecordControlController::ShowPaused(bool paused) {
    paused_ = paused;
    if (pauseRecordBtn_) pauseRecordBtn_->setVisible(!paused);
    if (resumeRecordBtn_) resumeRecordBtn_->setVisible(paused);
    if (QWidget* dot = FindControl<QWidget>("recordDot")) dot->setVisible(!paused);
    UpdateTime();
}
