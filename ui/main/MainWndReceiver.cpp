#include "ui/main/MainWndReceiver.h"

#include <QMetaObject>
#include <QThread>
#include <future>
#include <memory>

#include "core/EngineFailure.h"
#include "core/SavedRecording.h"
#include "core/UiDispatcher.h"
#include "record/DSRecorder.h"
#include "ui/AreaRect.h"
#include "ui/main/CMainWnd.h"

namespace {

// Set when the posted call has run or has been dropped with a window that went away.
struct Finished {
    std::promise<void> promise;
    ~Finished() { promise.set_value(); }
};

// Runs f on the window's thread and waits for it, the way a sent window message does.
void RunSynchronously(CMainWnd* window, std::function<void()> f) {
    if (QThread::currentThread() == window->thread()) {
        f();
        return;
    }
    auto finished = std::make_shared<Finished>();
    std::future<void> done = finished->promise.get_future();
    QMetaObject::invokeMethod(window, [f = std::move(f), finished] { f(); }, Qt::QueuedConnection);
    finished.reset();  // the posted call holds the last reference
    done.wait();
}

}  // namespace

void MainWndReceiver::OnReceive(BroadcastFilter key, void* object) {
    CMainWnd* window = window_;
    switch (key) {
    case StartRecord:
        RunOnUiThread([window, object] { window->OnStartRecord(static_cast<DSRecorder*>(object)); });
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
        auto* rect = static_cast<AreaRect*>(object);
        if (!rect) break;
        RunSynchronously(window, [window, rect] { window->ShowAreaFrame(*rect); });
        delete rect;
        break;
    }
    case HideAreaFrame:
        RunSynchronously(window, [window] { window->HideAreaFrame(); });
        break;
    case RecordingSaved: {
        const auto* saved = static_cast<SavedRecording*>(object);
        if (!saved) break;
        window->ShowSavedNotice(QString::fromStdString(saved->path), QString::fromStdString(saved->note));
        break;
    }
    case GenerationFinished:
        if (object) window->TellGenerationFinished(QString::fromStdString(*static_cast<std::string*>(object)));
        break;
    case EngineFailed: {
        auto* failure = static_cast<EngineFailure*>(object);
        if (!failure) break;
        // A box runs a loop of its own; not inside the sender's delivery.
        QMetaObject::invokeMethod(window, [window, copy = *failure] { window->ShowEngineFailure(copy); },
                                  Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
}
