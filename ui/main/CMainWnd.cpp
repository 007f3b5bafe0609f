#include "ui/main/CMainWnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <thread>

#include "platform/SessionType.h"
#include "core/BroadcastCenter.h"
#include "core/UiDispatcher.h"
#include "core/EngineFailure.h"
#include "editor/EditTaskList.h"
#include "net/UploadManager.h"
#include "record/CameraRecording.h"
#include "record/DSRecorder.h"
#include "ui/CUniversalWnd.h"
#include "ui/record/CCountDownWnd.h"
#include "ui/record/CRecordControlWnd.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/main/MainController.h"
#include "ui/main/MainWndReceiver.h"
#include "ui/main/SavedNotice.h"
#include "record/AreaSelection.h"
#include "ui/record/PrimaryScreen.h"
#include "ui/toolkit/MenuWnd.h"

namespace {

const char kProductTitle[] = "Quillcast";
constexpr int kQuitWaitMs = 30000;  // for a recording or a generation to wind up at exit

// Tray menu items shown in each recording state, and how far the menu is raised so that
// it ends at the cursor.
struct TrayMenuLayout {
    QStringList items;
    int raise;
};

// Item names in the order the menu shows them.
const char* const kTrayMenuItems[] = {"show", "screen", "resume", "pause", "stop", "exit"};

TrayMenuLayout TrayMenuFor(RecordState state) {
    switch (state) {
    case kRecordRecording: return {{"pause", "stop"}, 60};
    case kRecordPaused: return {{"resume", "stop"}, 60};
    // Nothing to pause yet, and a resume would start a second countdown over the first.
    case kRecordCountingDown: return {{"stop", "exit"}, 60};
    case kRecordIdle: break;
    }
    return {{"show", "screen", "exit"}, 90};
}

}  // namespace

CMainWnd::CMainWnd() : alive_(std::make_shared<std::atomic<bool>>(true)) {}

CMainWnd::~CMainWnd() {
    keyGrab_.Release();
    // A recording still running is finished rather than cut off, and listed while the
    // pages that show it still exist.
    if (recorder_) recorder_->stop();
    recorder_ = nullptr;
    WaitForRecorders();
    alive_->store(false);
    UiDispatcher::instance().uninstall();
    if (receiver_) BroadcastCenter::instance().Unregister(receiver_.get());
    receiver_.reset();
    areaFrame_.reset();
    trayIcon_.Remove();
}

void CMainWnd::InstallUiDispatcher() {
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    // Posted to the application object, which outlives every window; a closure that
    // arrives after the main window has gone is dropped, as a window message would be.
    auto post = [alive](std::function<void()> function) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(app, [alive, function = std::move(function)] {
            if (alive->load()) function();
        }, Qt::QueuedConnection);
    };
    UiDispatcher::instance().install(post, std::this_thread::get_id(),
                                     [](void* window) { return WindowImplBase::Exists(window); });
}

BaseController* CMainWnd::CreateController() { return new MainController(this); }

// UI thread, once the skin is built.
void CMainWnd::InitWindow() {
    InstallUiDispatcher();
    CBaseWnd::InitWindow();
    if (auto* version = FindControl<QLabel>("version")) version->clear();
    receiver_ = std::make_unique<MainWndReceiver>(this);
    for (BroadcastFilter key : {StartRecord, RecordStarted, RecordResumed, PauseRecord, StopRecord,
                                BroadcastFilter::ShowAreaFrame, BroadcastFilter::HideAreaFrame,
                                EngineFailed, RecordingSaved, GenerationFinished})
        BroadcastCenter::instance().Register(receiver_.get(), key);
    trayIcon_.onLeftClick = [this] { OnTrayLeftClick(); };
    trayIcon_.onRightClick = [this](const QPoint& cursor) { OnTrayRightClick(cursor); };
    trayIcon_.Create(kIdleTrayIcon, QString::fromLatin1(kProductTitle));
}

int64_t CMainWnd::ElapsedMs() const { return cycle_.ElapsedMs(); }

void CMainWnd::OnTrayLeftClick() {
    if (mediaEditor_) {
        if (mediaEditor_->isVisible()) {
            mediaEditor_->hide();
        } else {
            mediaEditor_->show();
            mediaEditor_->raise();
            mediaEditor_->activateWindow();
        }
        return;
    }
    if (isVisible()) {
        ShowWindow(false);
        return;
    }
    if (cycle_.state() != kRecordIdle) {
        if (cycle_.state() == kRecordRecording) BroadcastCenter::instance().Send(PauseRecord);
        ShowControlBar(true);
        return;
    }
    ShowWindow(true);
}

void CMainWnd::OnTrayRightClick(const QPoint& cursor) {
    if (trayMenu_) trayMenu_->deleteLater();
    trayMenu_ = CreateMenu(QStringLiteral("tray_menu.xml"));
    if (!trayMenu_) return;
    const TrayMenuLayout layout = TrayMenuFor(cycle_.state());
    for (const char* item : kTrayMenuItems)
        trayMenu_->SetItemVisible(QString::fromLatin1(item), layout.items.contains(item));
    trayMenu_->ShowAt(cursor - QPoint(0, layout.raise));
}

void CMainWnd::OnMenuClick(const QString& item) {
    // Out of the menu's own signal: quitting runs nested event loops (a question, the wait
    // for the file) in which the menu may be replaced or the windows closed.
    QTimer::singleShot(0, this, [this, item] { RunMenuItem(item); });
}

void CMainWnd::RunMenuItem(const QString& item) {
    BroadcastCenter& center = BroadcastCenter::instance();
    if (item == QLatin1String("exit")) center.Send(CloseAllWindows);
    else if (item == QLatin1String("resume")) center.Send(StartRecord, nullptr);
    else if (item == QLatin1String("pause")) center.Send(PauseRecord);
    else if (item == QLatin1String("stop")) center.Send(StopRecord);
    else if (item == QLatin1String("show")) BringToFront();
    else if (item == QLatin1String("screen")) OpenScreenRecordPage();
    else CBaseWnd::OnMenuClick(item);
}

void CMainWnd::BringToFront() {
    ShowWindow(true);
    raise();
    activateWindow();
}

void CMainWnd::OpenScreenRecordPage() {
    BringToFront();
    // A page or a question already open keeps the front; a second page over it would only
    // stack modal windows.
    if (QApplication::activeModalWidget()) return;
    if (auto* tab = FindControl<QAbstractButton>(QStringLiteral("recordTab"))) tab->click();
    if (auto* entry = FindControl<QAbstractButton>(QStringLiteral("screenRecordBtn"))) entry->click();
}

void CMainWnd::OnTimer(int timerId) {
    if (timerId != kBlinkTimer) {
        CBaseWnd::OnTimer(timerId);
        return;
    }
    if (trayIcon_.blanked()) trayIcon_.Unblank();
    else trayIcon_.Blank();
    UpdateTrayTip();
}

void CMainWnd::SetTrayIdle() {
    KillTimer(kBlinkTimer);
    trayIcon_.Unblank();
    trayIcon_.SetIcon(kIdleTrayIcon);
    trayIcon_.SetTip(QString::fromLatin1(kProductTitle));
}

void CMainWnd::ShowCountdown(BroadcastFilter keyWhenDone) {
    countdown_ = std::make_unique<CCountDownWnd>(keyWhenDone);
    const QRect rect(0, 0, 200, 200);
    if (!countdown_->Create(nullptr, QString(), WindowStyle::PopupTool, rect)) {
        // Without its window the countdown still has to end, or the recording never starts.
        countdown_.reset();
        BroadcastCenter::instance().Send(keyWhenDone);
        return;
    }
    countdown_->CenterWindow();
    countdown_->ShowWindow(true);
}

// The bar shows the state and the time while recording, out of the recorded area where
// there is room; one the teacher tucked away comes back only when asked for (bringBack).
void CMainWnd::ShowControlBar(bool bringBack) {
    if (!controlBar_) {
        controlBar_ = std::make_unique<CRecordControlWnd>([this] { return ElapsedMs(); });
        if (!controlBar_->Create(nullptr, QString(), WindowStyle::PopupTool, QRect(0, 0, 800, 572))) {
            controlBar_.reset();
            return;
        }
    } else if (controlBar_->putAway() && !bringBack) {
        controlBar_->ShowPaused(cycle_.state() != kRecordRecording);
        return;
    }
    const QSize screen = PrimaryScreenSize();
    const AreaRect area = areaFrame_ ? frameArea_ : AreaRect{};
    const TipPosition at = PlaceControlBar(area.left, area.top, area.width, area.height, controlBar_->width(),
                                           controlBar_->height(), screen.width(), screen.height());
    controlBar_->ShowPaused(cycle_.state() != kRecordRecording);
    controlBar_->BringBack(QPoint(at.x, at.y));
}

void CMainWnd::CloseControlBar() {
    if (!controlBar_) return;
    controlBar_->Close(0);
    controlBar_.reset();
}

// UI thread. F8 pauses while recording and otherwise asks for a resume; F10 stops.
void CMainWnd::OnRecordKey(GrabbedKey key) {
    BroadcastCenter& center = BroadcastCenter::instance();
    if (key == GrabbedKey::kF10) center.Send(StopRecord);
    else if (cycle_.state() == kRecordRecording) center.Send(PauseRecord);
    else center.Send(StartRecord, nullptr);
}

void CMainWnd::OnStartRecord(DSRecorder* recorder) {
    const StartAction action = startingRecorder_ ? StartAction::kIgnore : cycle_.RequestStart(recorder != nullptr);
    if (recorder && action != StartAction::kBegin) {
        delete recorder;  // a second recording while one runs: never started, so ours to drop
        recorder = nullptr;
    }
    if (action == StartAction::kIgnore) return;
    ShowWindow(false);
    trayIcon_.SetTip(QStringLiteral("准备录制"));
    trayIcon_.SetIcon(kRecordingTrayIcon);
    if (action == StartAction::kResume) {
        CloseControlBar();
        cycle_.BeginCountdown();
        ShowCountdown(RecordResumed);
        return;
    }
    // Opening the devices can take seconds (a sound server's first block, the desktop asking
    // which screen to share): off the UI thread, so that the windows stay alive meanwhile.
    startingRecorder_ = true;
    QPointer<CMainWnd> self(this);
    RunDetached(
        [self, recorder] {
            const bool started = recorder->start();
            RunOnUiThread([self, recorder, started] {
                if (self) {
                    self->RecorderStarted(recorder, started);
                } else if (started) {
                    recorder->stop();  // the window went meanwhile: the file is finished and listed
                } else {
                    delete recorder;
                }
            });
        },
        "rec/start");
}

// UI thread, once the recorder has opened its devices and file, or failed to.
void CMainWnd::RecorderStarted(DSRecorder* recorder, bool started) {
    startingRecorder_ = false;
    if (!started) {
        const QString message = QString::fromStdString(recorder->errorMessage);
        delete recorder;
        ShowWindow(true);
        SetTrayIdle();
        ShowMessage(this, message, QString::fromLatin1(kProductTitle));
        return;
    }
    recorder_ = recorder;
    QPointer<CMainWnd> self(this);
    keyGrab_.Grab([self](GrabbedKey key) {
        RunOnUiThread([self, key] {
            if (self) self->OnRecordKey(key);
        });
    });
    cycle_.BeginCountdown();
    ShowCountdown(RecordStarted);
    // Without a tray the bar is the only way back to the recording; on Wayland it stands
    // in for F8/F10, which the program cannot grab there.
    if (!QSystemTrayIcon::isSystemTrayAvailable() || IsWaylandSession()) ShowControlBar(true);
}

void CMainWnd::OnRecordStarted() {
    if (!cycle_.CountdownOver(true)) return;
    SetTimer(kBlinkTimer, 1000);
    if (recorder_) recorder_->resume();
    UpdateTrayTip();
    ShowControlBar(false);
}

void CMainWnd::OnPauseRecord() {
    if (!cycle_.Pause()) return;
    KillTimer(kBlinkTimer);
    trayIcon_.Unblank();
    if (recorder_) recorder_->pause();
    UpdateTrayTip();
}

void CMainWnd::OnRecordResumed() {
    if (!cycle_.CountdownOver(false)) return;
    SetTimer(kBlinkTimer, 1000);
    if (recorder_) recorder_->resume();
    UpdateTrayTip();
    ShowControlBar(false);
}

// The state, and the time recorded so far, for a teacher who tucked the bar away.
void CMainWnd::UpdateTrayTip() {
    const RecordState state = cycle_.state();
    if (state != kRecordRecording && state != kRecordPaused) return;
    const QString status = state == kRecordRecording ? QStringLiteral("单击暂停录制") : QStringLiteral("已暂停录制");
    trayIcon_.SetTip(status + QStringLiteral("\n") + QString::fromStdString(FormatRecordedTime(ElapsedMs())));
}

void CMainWnd::OnStopRecord() {
    if (!cycle_.Stop()) return;
    countdown_.reset();
    CloseControlBar();
    ShowWindow(true);
    SetTrayIdle();
    BroadcastCenter::instance().Send(BroadcastFilter::HideAreaFrame);
    if (recorder_) recorder_->stop();
    recorder_ = nullptr;
    keyGrab_.Release();
}

void CMainWnd::ShowAreaFrame(const AreaRect& area) {
    HideAreaFrame();
    frameArea_ = area;
    auto frame = std::make_unique<CUniversalWnd>(QStringLiteral("select_area.xml"),
                                                 QStringLiteral("SelectArea"), true);
    const QRect rect(area.left - 3, area.top - 3, area.width + 7, area.height + 7);
    if (!frame->Create(nullptr, QString(), WindowStyle::PopupTool, rect)) return;
    frame->setGeometry(rect);
    frame->ShowWindow(true);
    areaFrame_ = std::move(frame);
}

void CMainWnd::HideAreaFrame() {
    if (!areaFrame_) return;
    areaFrame_->Close(0);
    areaFrame_.reset();
}

void CMainWnd::ShowEngineFailure(const EngineFailure& failure) {
    QString text = QString::fromStdString(failure.message);
    if (!failure.path.empty()) text += QStringLiteral("\n") + QString::fromStdString(failure.path);
    // Over the main window only while it shows; otherwise a box of its own on the screen.
    ShowMessage(isVisible() ? this : nullptr, text, QString::fromLatin1(kProductTitle), MessageButtons::Error);
}

// A generation ends minutes after it was started, often while the teacher does something
// else: the desktop tells, whatever window shows.
void CMainWnd::TellGenerationFinished(const QString& path) {
    trayIcon_.ShowMessage(QStringLiteral("视频已生成"), QFileInfo(path).fileName());
}

void CMainWnd::ShowSavedNotice(const QString& path, const QString& note) {
    if (savedNotice_) savedNotice_->close();
    savedNotice_ = new SavedNotice(path, note);
    savedNotice_->show();
}

// Asks once for each kind of work that quitting would cut short; true to quit.
bool CMainWnd::ConfirmQuit() {
    const QString caption = QString::fromLatin1(kProductTitle);
    QWidget* parent = isVisible() ? this : nullptr;
    const bool recording = cycle_.state() != kRecordIdle || CameraRecording::anyInProgress();
    if (recording &&
        ShowMessage(parent, QStringLiteral("正在录制，是否停止录制并退出？"), caption,
                    MessageButtons::YesNo) != kMessageYes)
        return false;
    if (EditTaskList::instance().hasActiveTask() &&
        ShowMessage(parent, QStringLiteral("正在生成视频，是否取消生成并退出？"), caption,
                    MessageButtons::YesNo) != kMessageYes)
        return false;
    return true;
}

// Stops the recording and keeps the event loop running until its file is finished and
// listed in the record history (which happens on this thread).
void CMainWnd::FinishRecordingBeforeQuit() {
    if (cycle_.state() != kRecordIdle) BroadcastCenter::instance().Send(StopRecord);
    CameraRecording::stopAll();
    WaitForRecorders();
}

// Runs this thread's events until every recorder, screen or camera, has finished its file;
// the history entry each one posts here is added meanwhile.
void CMainWnd::WaitForRecorders() {
    auto finished = [] { return DSRecorder::waitUntilAllFinished(0) && !CameraRecording::anyInProgress(); };
    if (finished()) return;
    QElapsedTimer waited;
    waited.start();
    while (!finished() && waited.elapsed() < kQuitWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();  // what the last recorder posted
}

void CMainWnd::done(int result) {
    if (!ConfirmQuit()) return;
    FinishRecordingBeforeQuit();
    EditTaskList::instance().cancelAll(kQuitWaitMs);
    GetUploadManager().pauseAll();
    CBaseWnd::done(result);
}
