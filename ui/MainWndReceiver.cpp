/*
 * Passes recording broadcasts to the main window on the window's thread. Recording state changes
 * are posted with RunOnUiThread and are not awaited. Showing and hiding the area frame run
 * synchronously, so the window has acted before OnReceive returns.
 */
#include "ui/MainWndReceiver.h"

#include <QMetaObject>
#include <QThread>

#include "core/UiDispatcher.h"
#include "ui/AreaRect.h"
#include "ui/CMainWnd.h"

namespace {

// Runs f on the window's thread and waits for it, the way a sent window message does.
void RunSynchronously(CMainWnd* window, std::function<void()> f) {
    // On the window's own thread, a blocking queued call would wait on itself, so f runs directly.
    if (QThread::currentThread() == window->thread()) f();
    else QMetaObject::invokeMethod(window, std::move(f), Qt::BlockingQueuedConnection);
}

}  // namespace

void MainWndReceiver::OnReceive(BroadcastFilter key, void* object) {
    CMainWnd* window = window_;
    switch (key) {
    case StartRecord:
        RunOnUiThread([window, object] { window->OnStartRecord(object); });
        break;
    case RecordStarted:
        RunOnUiThread([window] { window->OnRecordStarted(); });
        break;
    case PauseRecord:
        RunOnUiThread([window] { window->OnPauseRecord(); });
        break;
    case RecordResumed:
        RunOnUiThread([window] { window->OnRecordResumed(); });
        break;
    case StopRecord:
        RunOnUiThread([window] { window->OnStopRecord(); });
        break;
    case ShowAreaFrame: {
        // The receiver owns the AreaRect and deletes it after the synchronous call, which is why
        // that call must wait. A null object is ignored.
        auto* rect = static_cast<AreaRect*>(object);
        if (!rect) break;
        RunSynchronously(window, [window, rect] { window->ShowAreaFrame(*rect); });
        delete rect;
        break;
    }
    case HideAreaFrame:
        RunSynchronously(window, [window] { window->HideAreaFrame(); });
        break;
    default:
        break;
    }
}
