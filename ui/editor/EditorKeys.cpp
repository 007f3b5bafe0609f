/*
 * Maps key presses to editor actions application-wide. ActionFor turns a key and modifier
 * combination into an Action. EditorKeys is an event filter on the whole application for its
 * lifetime and hands presses in its window to the callback, whose return value decides whether the
 * press is consumed.
 */
#include "ui/editor/EditorKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Focus in a line, text, spin box or editable combo keeps its keys, so shortcuts never steal
// typing.
bool TypingInto(const QWidget* focus) {
    if (!focus) return false;
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
        qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(focus);
    return combo && combo->isEditable();
}

}  // namespace

EditorKeys::Action EditorKeys::ActionFor(const QKeyEvent& event) {
    // Only Shift, Ctrl and Alt are compared, and each flag needs the exact combination, so
    // Ctrl+Alt+Z matches nothing.
    const Qt::KeyboardModifiers mods = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool shift = mods == Qt::ShiftModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    const bool none = mods == Qt::NoModifier;
    switch (event.key()) {
    case Qt::Key_Space: return none ? kPlayPause : kNoAction;
    case Qt::Key_Left: return none ? kPreviousPicture : shift ? kBackSecond : kNoAction;
    case Qt::Key_Right: return none ? kNextPicture : shift ? kForwardSecond : kNoAction;
    case Qt::Key_Home: return none ? kToStart : kNoAction;
    case Qt::Key_End: return none ? kToEnd : kNoAction;
    case Qt::Key_Delete: return none ? kDelete : shift ? kRippleDelete : kNoAction;
    case Qt::Key_Z: return ctrl ? kUndo : ctrlShift ? kRedo : kNoAction;
    case Qt::Key_Y: return ctrl ? kRedo : kNoAction;
    case Qt::Key_S: return none ? kSplit : kNoAction;
    case Qt::Key_B: return ctrl ? kSplit : kNoAction;
    // "=" and "+" share a key; with Shift it arrives as "+".
    case Qt::Key_Equal:
    case Qt::Key_Plus: return ctrl || ctrlShift ? kZoomIn : kNoAction;
    case Qt::Key_Minus: return ctrl ? kZoomOut : kNoAction;
    case Qt::Key_0: return ctrl ? kZoomFit : kNoAction;
    default: return kNoAction;
    }
}

EditorKeys::EditorKeys(QWidget* window, std::function<bool(Action)> act)
    : window_(window), act_(std::move(act)) {
    // An application-wide filter sees events before the focused widget does, so shortcuts work
    // whichever child has focus.
    qApp->installEventFilter(this);
}

EditorKeys::~EditorKeys() { qApp->removeEventFilter(this); }

bool EditorKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Presses aimed at other top-level windows pass through untouched.
    if (!widget || widget->window() != window_) return false;
    // An open popup, or a modal window other than this one, keeps the keys.
    if (QApplication::activePopupWidget()) return false;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window_) return false;
    if (TypingInto(QApplication::focusWidget())) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Action action = ActionFor(*key);
    if (action == kNoAction) return false;
    // Held arrows keep stepping; a held Space or Delete must not repeat its edit.
    const bool repeats = action == kPreviousPicture || action == kNextPicture || action == kBackSecond ||
                         action == kForwardSecond || action == kZoomIn || action == kZoomOut;
    // A held key whose action must not repeat is swallowed (true), so neither the action nor the
    // focused widget gets it.
    if (key->isAutoRepeat() && !repeats) return true;
    // The callback's result becomes the filter's, so true consumes the press.
    return act_(action);
}
