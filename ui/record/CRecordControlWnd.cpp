/*
 * Runs the record-control bar. The controller receives the elapsed-time function. InitWindow
 * registers a receiver for PauseRecord and RecordResumed, which the destructor unregisters. The
 * receiver passes the button switch to the UI thread through a QPointer, so a bar destroyed before
 * the call runs is skipped. PutAway and BringBack move the bar off-screen and back instead of
 * hiding it.
 */
#include "ui/record/CRecordControlWnd.h"

#include <QPointer>

#include "core/BroadcastCenter.h"
#include "core/UiDispatcher.h"
#include "ui/record/PrimaryScreen.h"
#include "ui/record/RecordControlController.h"

// Pause and resume switch the bar's button, whoever asked for them (F8, the tray menu).
class CRecordControlWnd::Receiver : public BroadcastReceiver {
public:
    explicit Receiver(CRecordControlWnd* bar) : bar_(bar) {}
    void OnReceive(BroadcastFilter key, void*) override {
        QPointer<CRecordControlWnd> bar = bar_;
        // Any key but PauseRecord, here only RecordResumed, shows the pause button.
        const bool paused = key == PauseRecord;
        RunOnUiThread([bar, paused] {
            if (bar) bar->ShowPaused(paused);
        });
    }

private:
    CRecordControlWnd* bar_;
};

CRecordControlWnd::CRecordControlWnd(std::function<int64_t()> elapsedMs)
    : elapsedMs_(std::move(elapsedMs)) {}

CRecordControlWnd::~CRecordControlWnd() {
    // receiver_ exists only once InitWindow has run, so an uninitialised bar unregisters nothing.
    if (receiver_) BroadcastCenter::instance().Unregister(receiver_.get());
}

BaseController* CRecordControlWnd::CreateController() {
    return new RecordControlController(this, elapsedMs_);
}

void CRecordControlWnd::InitWindow() {
    CBaseWnd::InitWindow();
    SetTopmost(true);
    receiver_ = std::make_unique<Receiver>(this);
    for (BroadcastFilter key : {PauseRecord, RecordResumed})
        BroadcastCenter::instance().Register(receiver_.get(), key);
}

void CRecordControlWnd::ShowPaused(bool paused) {
    static_cast<RecordControlController*>(controller())->ShowPaused(paused);
}

void CRecordControlWnd::PutAway() {
    // Off every screen rather than hidden: the window stays the recording's modal handle.
    const QSize size = PrimaryScreenSize();
    // Twice the primary screen size: with 1920 by 1080 the bar goes to (3840, 2160).
    move(size.width() * 2, size.height() * 2);
    putAway_ = true;
}

void CRecordControlWnd::BringBack(const QPoint& at) {
    // A bar already placed and not put away stays where the user left it; only a first showing or
    // a return from PutAway moves it to `at`.
    if (putAway_ || !placed_) move(at);
    putAway_ = false;
    placed_ = true;
    ShowWindow(true);
}
