#pragma once
// The application's frame and its message loop: the three pages under their tabs, the
// tray icon with its menu, the recording state that the recording broadcasts drive while
// the window is hidden, and the frame drawn around a recorded screen area.
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>

#include "ui/AreaRect.h"
#include "ui/CBaseWnd.h"
#include "ui/main/TrayIcon.h"

class CUniversalWnd;
class MainWndReceiver;
class MenuWnd;

enum RecordState {
    kRecordIdle = 0,          // no recording
    kRecordCountingDown = 1,  // a countdown runs before the start or a resume
    kRecordRecording = 2,     // frames are recorded
    kRecordPaused = 3,        // paused by the user
};

inline constexpr int kBlinkTimer = 1;  // the tray icon's blinking while recording

class CMainWnd : public CBaseWnd {
    Q_OBJECT
public:
    CMainWnd();
    ~CMainWnd() override;

    QString GetSkinFile() const override { return QStringLiteral("main.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("MainWnd"); }

    RecordState recordState() const { return recordState_; }
    // Milliseconds recorded so far, without the pauses (the record-control bar's clock).
    int64_t ElapsedMs() const;
    TrayIcon& trayIcon() { return trayIcon_; }
    MenuWnd* trayMenu() const { return trayMenu_; }
    CUniversalWnd* areaFrame() const { return areaFrame_.get(); }
    // The media editor window while it is open, so that the tray icon can bring it back.
    void SetMediaEditorWindow(QWidget* editor) { mediaEditor_ = editor; }

    // Tray icon clicks (UI thread); the cursor is in global coordinates.
    void OnTrayLeftClick();
    void OnTrayRightClick(const QPoint& cursor);

    // The recording cycle (UI thread; see MainWndReceiver).
    void OnStartRecord(void* recorder);
    void OnRecordStarted();
    void OnPauseRecord();
    void OnRecordResumed();
    void OnStopRecord();

    void ShowAreaFrame(const AreaRect& area);
    void HideAreaFrame();

protected:
    BaseController* CreateController() override;
    void InitWindow() override;
    void OnMenuClick(const QString& item) override;
    void OnTimer(int timerId) override;
    bool ClosesOnEscape() const override { return false; }

private:
    void InstallUiDispatcher();
    void SetTrayIdle();

    TrayIcon trayIcon_;
    MenuWnd* trayMenu_ = nullptr;
    std::unique_ptr<MainWndReceiver> receiver_;
    std::unique_ptr<CUniversalWnd> areaFrame_;
    QPointer<QWidget> mediaEditor_;
    RecordState recordState_ = kRecordIdle;
    void* recorder_ = nullptr;  // the recording engine handed over with StartRecord
    int64_t elapsedOrigin_ = 0;      // steady-clock ms counting as elapsed time 0
    int64_t displayPauseTick_ = 0;   // steady-clock ms of the last pause
    // Cleared when the window goes; closures posted to the UI thread check it first.
    std::shared_ptr<std::atomic<bool>> alive_;
};
