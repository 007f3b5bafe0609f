#pragma once
// Shows on a history row that its upload waits for the network: "网络中断，正在重试 (n)…" in
// the status label and the seconds until the next try in the progress label, counted down
// each second. The task's notifications arrive on its thread and are carried to the UI
// thread; whatever was posted before detach() is dropped on arrival. UI thread only.
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "net/UploadTask.h"

class QLabel;

class UploadRetryView : public UploadRetryListener {
public:
    // `waitEnded` runs (UI thread) when a wait shown is over: the row shows its state again.
    UploadRetryView(QLabel* status, QLabel* countdown, std::function<void()> waitEnded);
    ~UploadRetryView() override;
    UploadRetryView(const UploadRetryView&) = delete;
    UploadRetryView& operator=(const UploadRetryView&) = delete;

    // Listens to the task (after letting go of the previous one) and shows a wait already in
    // progress.
    void attach(UploadTask* task);
    // Stops listening and showing; on return no notification of the old task is in flight.
    void detach();
    bool showing() const { return showing_; }

    // The task's thread.
    void onRetryWaiting(int attempt, int64_t waitMs) override;
    void onRetryEnded() override;

private:
    // Shared with the closures in the UI queue, which may outlive the view.
    struct Shared {
        unsigned serial = 0;  // UI thread; bumped by attach/detach: older closures are stale
        UploadRetryView* view = nullptr;  // UI thread; null once the view is gone
    };

    void show(int attempt, std::chrono::steady_clock::time_point at);
    void tick();
    void hide();
    void post(std::function<void(UploadRetryView&)> call);

    QPointer<QLabel> status_;
    QPointer<QLabel> countdown_;
    std::function<void()> waitEnded_;
    QTimer timer_;
    std::chrono::steady_clock::time_point retryAt_;
    bool showing_ = false;
    // The status label's width limits while it is widened for the wait's longer text.
    int statusMinWidth_ = 0;
    int statusMaxWidth_ = 0;
    std::shared_ptr<Shared> shared_;
    // Read on the task's thread when posting; written only by attach/detach on the UI
    // thread while the task cannot notify (the listener is not registered then).
    unsigned postSerial_ = 0;
    UploadTask* task_ = nullptr;  // UI thread only
};
