/*
 * Shows an upload's retry wait on a row. The task's thread posts show or hide calls, which run on
 * the UI thread only while the view exists and its serial still matches. A one-second QTimer
 * redraws the countdown from a stored deadline. While showing, the status label's width limits are
 * saved and lifted; hide and detach restore them, and only hide runs waitEnded.
 */
#include "ui/history/UploadRetryView.h"

#include <QLabel>
#include <QWidget>
#include <utility>

#include "core/UiDispatcher.h"

UploadRetryView::UploadRetryView(QLabel* status, QLabel* countdown,
                                 std::function<void()> waitEnded)
    : status_(status),
      countdown_(countdown),
      waitEnded_(std::move(waitEnded)),
      shared_(std::make_shared<Shared>()) {
    shared_->view = this;
    timer_.setInterval(1000);
    // Each tick recomputes from retryAt_ rather than decrementing, so a late timeout cannot drift
    // the count.
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

UploadRetryView::~UploadRetryView() {
    detach();
    shared_->view = nullptr;
}

void UploadRetryView::attach(UploadTask* task) {
    detach();
    if (!task) return;
    task_ = task;
    // Copied after detach bumped the serial and before the listener is registered, so this task's
    // posts match.
    postSerial_ = shared_->serial;
    task->addRetryListener(this);
    // A wait that began before attaching is shown at once from the task's own record.
    if (auto wait = task->retryWait()) show(wait->attempt, wait->at);
}

void UploadRetryView::detach() {
    // Removal waits for a notification in progress, so none is posted after it.
    if (task_) task_->removeRetryListener(this);
    task_ = nullptr;
    postSerial_ = ++shared_->serial;
    // Restores the label like hide(), but without running waitEnded.
    if (showing_) {
        timer_.stop();
        showing_ = false;
        if (status_) {
            status_->setMinimumWidth(statusMinWidth_);
            status_->setMaximumWidth(statusMaxWidth_);
        }
    }
}

void UploadRetryView::onRetryWaiting(int attempt, int64_t waitMs) {
    // The deadline is fixed on the task's thread when notified, so queue delay does not lengthen
    // the wait. For example, a 5000 ms wait that reaches the UI 200 ms later shows 5 s, rounded up
    // from 4.8 s.
    const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    post([attempt, at](UploadRetryView& view) { view.show(attempt, at); });
}

void UploadRetryView::onRetryEnded() {
    post([](UploadRetryView& view) { view.hide(); });
}

void UploadRetryView::post(std::function<void(UploadRetryView&)> call) {
    std::shared_ptr<Shared> shared = shared_;
    const unsigned serial = postSerial_;
    RunOnUiThread([shared, serial, call = std::move(call)] {
        // The destructor nulls view, so a closure arriving after the view is gone does nothing.
        if (shared->view && shared->serial == serial) call(*shared->view);
    });
}

void UploadRetryView::show(int attempt, std::chrono::steady_clock::time_point at) {
    if (!status_ || !countdown_) return;
    // The limits are saved only on the first show of a wait, so a later attempt does not save the
    // widened values over them.
    if (!showing_) {
        statusMinWidth_ = status_->minimumWidth();
        statusMaxWidth_ = status_->maximumWidth();
        // The longer text needs more than the label's usual width.
        status_->setMinimumWidth(0);
        status_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    showing_ = true;
    retryAt_ = at;
    status_->setText(QStringLiteral("网络中断，正在重试 (%1)…").arg(attempt));
    // Draws the countdown at once rather than a second later at the first timeout.
    tick();
    timer_.start();
}

void UploadRetryView::tick() {
    if (!showing_ || !countdown_) return;
    // Rounds up: 1.2 s left shows "2秒". At or past the deadline "…" shows until the next
    // notification.
    const auto left = std::chrono::ceil<std::chrono::seconds>(retryAt_ -
                                                              std::chrono::steady_clock::now());
    countdown_->setText(left.count() > 0 ? QStringLiteral("%1秒").arg(left.count())
                                         : QStringLiteral("…"));
}

void UploadRetryView::hide() {
    // Ignored when no wait shows, so waitEnded runs once per wait shown.
    if (!showing_) return;
    timer_.stop();
    showing_ = false;
    if (status_) {
        status_->setMinimumWidth(statusMinWidth_);
        status_->setMaximumWidth(statusMaxWidth_);
    }
    if (waitEnded_) waitEnded_();
}
