#include "ui/main/CMainWnd.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <chrono>
#include <thread>

#include "core/BroadcastCenter.h"
#include "core/UiDispatcher.h"
#include "ui/CUniversalWnd.h"
#include "ui/main/MainController.h"
#include "ui/main/MainWndReceiver.h"
#include "ui/toolkit/MenuWnd.h"

namespace {

const char kProductTitle[] = "Quillcast";

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Tray menu items shown in each recording state, and how far the menu is raised so that
// it ends at the cursor.
struct TrayMenuLayout {
    QStringList items;
    int raise;
};

TrayMenuLayout TrayMenuFor(RecordState state) {
    switch (state) {
    case kRecordRecording: return {{"pause", "stop"}, 60};
    case kRecordPaused: return {{"resume", "stop"}, 60};
    case kRecordCountingDown: return {{"resume", "pause", "stop", "exit"}, 0};
    case kRecordIdle: break;
    }
    return {{"exit"}, 30};
}

}  // namespace

CMainWnd::CMainWnd() : alive_(std::make_shared<std::atomic<bool>>(true)) {}

CMainWnd::~CMainWnd() {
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
                                BroadcastFilter::ShowAreaFrame, BroadcastFilter::HideAreaFrame})
        BroadcastCenter::instance().Register(receiver_.get(), key);
    trayIcon_.onLeftClick = [this] { OnTrayLeftClick(); };
    trayIcon_.onRightClick = [this](const QPoint& cursor) { OnTrayRightClick(cursor); };
    trayIcon_.Create(kIdleTrayIcon, QString::fromLatin1(kProductTitle));
}

int64_t CMainWnd::ElapsedMs() const {
    if (recordState_ == kRecordIdle) return 0;
    return (recordState_ == kRecordRecording ? NowMs() : displayPauseTick_) - elapsedOrigin_;
}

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
    if (recordState_ != kRecordIdle) {
        if (recordState_ == kRecordRecording) BroadcastCenter::instance().Send(PauseRecord);
        // The record-control bar belongs to the recording flow, which opens it on pause.
        return;
    }
    ShowWindow(true);
}

void CMainWnd::OnTrayRightClick(const QPoint& cursor) {
    delete trayMenu_;
    trayMenu_ = CreateMenu(QStringLiteral("tray_menu.xml"));
    if (!trayMenu_) return;
    const TrayMenuLayout layout = TrayMenuFor(recordState_);
    for (const char* item : {"resume", "pause", "stop", "exit"})
        trayMenu_->SetItemVisible(QString::fromLatin1(item), layout.items.contains(item));
    trayMenu_->ShowAt(cursor - QPoint(0, layout.raise));
}

void CMainWnd::OnMenuClick(const QString& item) {
    BroadcastCenter& center = BroadcastCenter::instance();
    if (item == QLatin1String("exit")) center.Send(CloseAllWindows);
    else if (item == QLatin1String("resume")) center.Send(StartRecord, nullptr);
    else if (item == QLatin1String("pause")) center.Send(PauseRecord);
    else if (item == QLatin1String("stop")) center.Send(StopRecord);
    else CBaseWnd::OnMenuClick(item);
}

void CMainWnd::OnTimer(int timerId) {
    if (timerId != kBlinkTimer) {
        CBaseWnd::OnTimer(timerId);
        return;
    }
    if (trayIcon_.blanked()) trayIcon_.Unblank();
    else trayIcon_.Blank();
}

void CMainWnd::SetTrayIdle() {
    KillTimer(kBlinkTimer);
    trayIcon_.Unblank();
    trayIcon_.SetIcon(kIdleTrayIcon);
    trayIcon_.SetTip(QString::fromLatin1(kProductTitle));
}

// A resume (no recorder) is only meaningful once a recording exists.
void CMainWnd::OnStartRecord(void* recorder) {
    if (!recorder && recordState_ == kRecordIdle) return;
    ShowWindow(false);
    trayIcon_.SetTip(QStringLiteral("准备录制"));
    trayIcon_.SetIcon(kRecordingTrayIcon);
    if (recorder && recordState_ == kRecordIdle) recorder_ = recorder;
    // The recording flow starts the engine and runs the countdown, which broadcasts
    // RecordStarted (first start) or RecordResumed (after a pause).
    recordState_ = kRecordCountingDown;
}

void CMainWnd::OnRecordStarted() {
    if (recordState_ != kRecordCountingDown) return;
    elapsedOrigin_ = NowMs();
    recordState_ = kRecordRecording;
    trayIcon_.SetTip(QStringLiteral("单击暂停录制"));
    SetTimer(kBlinkTimer, 1000);
}

void CMainWnd::OnPauseRecord() {
    if (recordState_ != kRecordRecording) return;
    displayPauseTick_ = NowMs();
    recordState_ = kRecordPaused;
    trayIcon_.SetTip(QStringLiteral("已暂停录制"));
    KillTimer(kBlinkTimer);
    trayIcon_.Unblank();
}

void CMainWnd::OnRecordResumed() {
    if (recordState_ != kRecordCountingDown) return;
    elapsedOrigin_ += NowMs() - displayPauseTick_;
    recordState_ = kRecordRecording;
    SetTimer(kBlinkTimer, 1000);
    trayIcon_.SetTip(QStringLiteral("单击暂停录制"));
}

void CMainWnd::OnStopRecord() {
    if (recordState_ == kRecordIdle) return;
    elapsedOrigin_ = 0;
    ShowWindow(true);
    recordState_ = kRecordIdle;
    SetTrayIdle();
    BroadcastCenter::instance().Send(BroadcastFilter::HideAreaFrame);
    recorder_ = nullptr;
}

void CMainWnd::ShowAreaFrame(const AreaRect& area) {
    HideAreaFrame();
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
