#pragma once
// The editor's keys, on the whole editor window whatever control has the focus, except while
// a text field is being typed in or another window (a dialog, a menu) is in front. Installed
// on the application, so that a focused button or slider does not swallow Space or the
// arrows first. UI thread only.
#include <QObject>
#include <functional>

class QKeyEvent;

class EditorKeys : public QObject {
public:
    enum Action {
        kNoAction,
        kPlayPause,      // Space
        kPreviousPicture,  // Left
        kNextPicture,    // Right
        kBackSecond,     // Shift+Left
        kForwardSecond,  // Shift+Right
        kToStart,        // Home
        kToEnd,          // End
        kDelete,         // Delete
        kRippleDelete,   // Shift+Delete
        kUndo,           // Ctrl+Z
        kRedo,           // Ctrl+Shift+Z, Ctrl+Y
        kSplit,          // S, Ctrl+B
        kZoomIn,         // Ctrl+= (Ctrl++)
        kZoomOut,        // Ctrl+-
        kZoomFit,        // Ctrl+0
    };
    // The action of a key press, or kNoAction.
    static Action ActionFor(const QKeyEvent& event);

    // window: the editor window; act runs an action and says whether it was used.
    EditorKeys(QWidget* window, std::function<bool(Action)> act);
    ~EditorKeys() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<bool(Action)> act_;
};
