/*
 * Creates the one QApplication of the test process on the platform named by the first call, and
 * runs the event loop for tests that wait. Later calls return that same application whatever
 * platform they ask for, so the first call in a process decides between offscreen and xcb. The
 * message hook and UI dispatcher are installed in constructors and removed in destructors, so each
 * object's lifetime brackets the part of a test it affects. BeginRecording drives the main window
 * through its countdown by broadcasting the start messages.
 */
#include "tests/ui/UiTestApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <memory>
#include <thread>

#include "core/BroadcastCenter.h"
#include "core/UiDispatcher.h"
#include "ui/main/CMainWnd.h"

#include "ui/DesktopApp.h"
#include "ui/toolkit/SkinStyle.h"

namespace {

// Never destroyed: Qt's own globals may already be gone when static destructors run.
QApplication*& Instance() {
    static QApplication* app = nullptr;
    return app;
}

QApplication& MakeApp(const char* platform) {
    if (!Instance()) {
        // The platform plugin is chosen when QApplication is constructed, so the variable must be
        // set first.
        qputenv("QT_QPA_PLATFORM", platform);
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        Instance() = new QApplication(argc, argv);
        // Tests open and close windows freely; closing the last one must not make the application
        // quit.
        QApplication::setQuitOnLastWindowClosed(false);
        // Style and program controls are registered once, before any skin is loaded, so the
        // control factory can build classes such as CMyProgressUI.
        ApplySkinStyle(*Instance());
        RegisterProgramControls();
    }
    return *Instance();
}

}  // namespace

QApplication& OffscreenApp() { return MakeApp("offscreen"); }
QApplication& DisplayApp() { return MakeApp("xcb"); }

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before any events run, so one that already holds returns at once;
    // false comes only after a failing check once more than timeoutMs has passed.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

MessageRecorder::MessageRecorder(int answer) : answer(answer) {
    // The lambda holds this and reads answer at each call, so changing answer later changes the
    // replies; the destructor clears the hook, since the lambda would otherwise outlive its
    // object.
    SetMessageHook([this](const QString& text, const QString& caption, MessageButtons kind) {
        texts.push_back(text);
        captions.push_back(caption);
        kinds.push_back(kind);
        return this->answer;
    });
}

MessageRecorder::~MessageRecorder() { SetMessageHook(nullptr); }

PostingUiDispatcher::PostingUiDispatcher() {
    UiDispatcher::instance().install(
        [](std::function<void()> function) {
            // Each function is queued on the application object and runs later in its event loop;
            // with no application yet, the function is dropped.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
        },
        std::this_thread::get_id(), [](void*) { return true; });
}

PostingUiDispatcher::~PostingUiDispatcher() { UiDispatcher::instance().uninstall(); }

bool BeginRecording(CMainWnd& window, DSRecorder* recorder) {
    // Sends the start with the recorder, waits up to 10 seconds for the countdown state, then
    // sends RecordStarted as if the countdown had ended, and after a short pump reports whether
    // the window reached the recording state.
    BroadcastCenter::instance().Send(StartRecord, recorder);
    if (!WaitFor([&] { return window.recordState() == kRecordCountingDown; }, 10000)) return false;
    BroadcastCenter::instance().Send(RecordStarted);
    Pump();
    return window.recordState() == kRecordRecording;
}
