#pragma once
// A window built from a skin file. The window is frameless and draws its own caption band
// from the skin; its controls report to Notify; it runs modally or modeless, has numbered
// timers and menus whose clicks come back by item name.
//
// The skin's root control gives the window its size (its geometry), its minimum and
// maximum size, its title (windowTitle) and two properties: "caption", the height of the
// band that moves the window, and "sizebox", the width of the border that resizes it.
// Caption buttons named "closebtn", "minbtn", "maxbtn" and "restorebtn" work by default.
#include <QDialog>
#include <QHash>
#include <QRect>
#include <QString>

#include "ui/toolkit/TNotifyUI.h"

class MenuWnd;
class NotifyPump;

enum class WindowStyle {
    Frame,      // a top-level window with a task bar entry (the main window)
    PopupTool,  // a pop-up tool window over its parent, without a task bar entry
    Embedded,   // a panel inside its parent window: no window of its own that a window
                // manager could stack under the parent
};

class WindowImplBase : public QDialog {
    Q_OBJECT
public:
    WindowImplBase();
    ~WindowImplBase() override;

    // Builds the window from GetSkinFile() and calls InitWindow. rect places the window
    // before the skin sizes it. An empty title takes the skin's. False (and the reason in
    // LastError) when the skin cannot be built; the window is unusable then.
    bool Create(QWidget* parent, const QString& title, WindowStyle style, const QRect& rect);
    QString LastError() const { return lastError_; }
    // The root control built from the skin (null before Create).
    QWidget* SkinRoot() const { return root_; }

    // Centres the window over its parent window, or on the screen's work area without one.
    void CenterWindow();
    // Shows the window and runs a loop until it closes; returns the result given to Close.
    // Hiding the window (HideWindows, recording) does not end the run; only Close does.
    // A window with a parent blocks input to it meanwhile.
    int ShowModal();
    bool IsModalRunning() const { return modalLoop_ != nullptr; }
    void ShowWindow(bool show = true);
    // Closes the window (a modal run returns result).
    void Close(int result = 1);
    void SetTopmost(bool topmost);

    // The control of that name below this window, or null.
    template <class T = QWidget>
    T* FindControl(const QString& name) const {
        return findChild<T*>(name);
    }
    // Connects controls created after Create (rows from another skin) to Notify and to
    // the caption handling.
    void AttachControls(QWidget* root);

    // Numbered timers; setting a running timer again restarts it with the new interval.
    void SetTimer(int id, int intervalMs);
    void KillTimer(int id);
    bool IsTimerRunning(int id) const { return timers_.contains(id); }

    // Builds a menu from a menu skin; its item clicks reach OnMenuClick. The window owns it.
    MenuWnd* CreateMenu(const QString& skinFile);

    // Whether the window handed out as handle exists and has not been closed. Any thread.
    static bool Exists(const void* handle);

    virtual QString GetSkinFile() const = 0;
    virtual QString GetWindowClassName() const = 0;

    // Entry point of notifications from the controls (UI thread).
    virtual void Notify(TNotifyUI& msg);

protected:
    // After the controls are built (UI thread).
    virtual void InitWindow() {}
    virtual void OnTimer(int id) { Q_UNUSED(id); }
    virtual void OnMenuClick(const QString& item) { Q_UNUSED(item); }
    // Whether Escape closes the window (with result 0).
    virtual bool ClosesOnEscape() const { return true; }

    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplySkinGeometry(QWidget* root);
    void UpdateCaptionButtons();

    QWidget* root_ = nullptr;
    NotifyPump* pump_ = nullptr;
    class WindowChrome* chrome_ = nullptr;
    class QEventLoop* modalLoop_ = nullptr;
    int modalResult_ = 0;
    QHash<int, int> timers_;  // our id -> Qt's timer id
    QString lastError_;
};
