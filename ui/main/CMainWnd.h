#pragma once
// The application's frame and its message loop: the three pages under their tabs, the
// tray icon with its menu, the recording state that the recording broadcasts drive while
// the window is hidden, and the frame drawn around a recorded screen area.
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/BroadcastFilter.h"
#include "platform/GlobalKeyGrab.h"
#include "record/RecordCycle.h"
#include "ui/AreaRect.h"
#include "ui/CBaseWnd.h"
#include "ui/main/SavedNotice.h"
#include "ui/main/TrayIcon.h"

class CCountDownWnd;
class CRecordControlWnd;
class CUniversalWnd;
class DSRecorder;
class MainWndReceiver;
class MenuWnd;
struct EngineFailure;

inline constexpr int kBlinkTimer = 1;  // the tray icon's blinking while recording

class CMainWnd : public CBaseWnd {
    Q_OBJECT
public:
    CMainWnd();
    ~CMainWnd() override;

    QString GetSkinFile() const override { return QStringLiteral("main.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("MainWnd"); }

    RecordState recordState() const { return cycle_.state(); }
    // Milliseconds recorded so far, without the pauses (the record-control bar's clock).
    int64_t ElapsedMs() const;
    TrayIcon& trayIcon() { return trayIcon_; }
    MenuWnd* trayMenu() const { return trayMenu_; }
    CUniversalWnd* areaFrame() const { return areaFrame_.get(); }
    CCountDownWnd* countdown() const { return countdown_.get(); }
    CRecordControlWnd* controlBar() const { return controlBar_.get(); }
    bool keysGrabbed() const { return keyGrab_.grabbed(); }
    // The media editor window while it is open, so that the tray icon can bring it back.
    void SetMediaEditorWindow(QWidget* editor) { mediaEditor_ = editor; }

    // Tray icon clicks (UI thread); the cursor is in global coordinates.
    void OnTrayLeftClick();
    void OnTrayRightClick(const QPoint& cursor);

    // The recording cycle (UI thread; see MainWndReceiver). A recorder handed over while
    // idle is owned from then on: deleted when its start fails, stopped at the end.
    void OnStartRecord(DSRecorder* recorder);
    void RecorderStarted(DSRecorder* recorder, bool started);
    void OnRecordStarted();
    void OnPauseRecord();
    void OnRecordResumed();
    void OnStopRecord();

    void ShowAreaFrame(const AreaRect& area);
    void HideAreaFrame();

    // A failure of work the user started, shown even while the window is hidden.
    void ShowEngineFailure(const EngineFailure& failure);
    // A desktop message when a generation has finished.
    void TellGenerationFinished(const QString& path);
    // Hands a finished recording over in a notice that blocks nothing.
    void ShowSavedNotice(const QString& path, const QString& note);
    SavedNotice* savedNotice() const { return savedNotice_; }

protected:
    BaseController* CreateController() override;
    void InitWindow() override;
    void OnMenuClick(const QString& item) override;
    void OnTimer(int timerId) override;
    bool ClosesOnEscape() const override { return false; }
    // Asks before a recording, a generation or an upload is cut short by quitting.
    void done(int result) override;

private:
    void RunMenuItem(const QString& item);
    void BringToFront();
    // The tray's "开始录屏": the main window on its record tab, with the screen page open.
    void OpenScreenRecordPage();
    void InstallUiDispatcher();
    void SetTrayIdle();
    void ShowCountdown(BroadcastFilter keyWhenDone);
    void ShowControlBar(bool bringBack);
    void UpdateTrayTip();
    void CloseControlBar();
    void OnRecordKey(GrabbedKey key);
    bool ConfirmQuit();
    void FinishRecordingBeforeQuit();
    void WaitForRecorders();

    TrayIcon trayIcon_;
    MenuWnd* trayMenu_ = nullptr;
    std::unique_ptr<MainWndReceiver> receiver_;
    QPointer<SavedNotice> savedNotice_;  // deletes itself when closed
    std::unique_ptr<CUniversalWnd> areaFrame_;
    AreaRect frameArea_;  // the recorded area while areaFrame_ shows
    QPointer<QWidget> mediaEditor_;
    RecordCycle cycle_;
    DSRecorder* recorder_ = nullptr;  // the recording in progress; deletes itself after stop
    bool startingRecorder_ = false;   // a recorder is opening its devices on a thread of its own
    std::unique_ptr<CCountDownWnd> countdown_;
    std::unique_ptr<CRecordControlWnd> controlBar_;
    GlobalKeyGrab keyGrab_;  // F8 and F10, exactly while a recording is in progress
    // Cleared when the window goes; closures posted to the UI thread check it first.
    std::shared_ptr<std::atomic<bool>> alive_;
};
