/*
 * An event filter installed on a frameless window and its controls. Left-button presses in the
 * border resize the window, presses in the caption band move it, and a double click on the caption
 * maximises or restores it. Off X11 the window system is asked first, and the filter follows the
 * pointer itself only when that request is refused. The hand-driven state in dragging_ or
 * resizing_ lasts from the press until the release. Every position is taken from the global cursor
 * and mapped into window coordinates, so any tracked child yields the same result.
 */
#include "ui/toolkit/WindowChrome.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {

// Controls that handle the mouse themselves. A press on one of them never starts a caption drag,
// and Track leaves their mouse tracking untouched.
bool IsInteractive(QObject* object) {
    return qobject_cast<QAbstractButton*>(object) || qobject_cast<QLineEdit*>(object) ||
           qobject_cast<QComboBox*>(object) || qobject_cast<QAbstractSlider*>(object) ||
           qobject_cast<QAbstractSpinBox*>(object) || qobject_cast<QAbstractScrollArea*>(object);
}

// On X11 the window follows the pointer itself: a window manager's move or resize, asked for
// while the button is already down, is taken up by some and not by others (openbox). Where
// the program cannot place its windows (Wayland), the compositor does it.
bool IsX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The top-left and bottom-right corners share one diagonal cursor, and the other two corners share
// the other. A single left or right edge gets the horizontal cursor; anything else gets the
// vertical one.
Qt::CursorShape CursorFor(Qt::Edges edges) {
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge)) return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

}  // namespace

WindowChrome::WindowChrome(QWidget* window, int captionHeight, int borderWidth)
    : QObject(window), window_(window), captionHeight_(captionHeight), borderWidth_(borderWidth) {}

// Only widgets that exist now are watched, so controls added later need another Track call. Mouse
// tracking delivers moves with no button held, which the hover cursor relies on.
void WindowChrome::Track(QWidget* root) {
    root->installEventFilter(this);
    root->setMouseTracking(true);
    for (QWidget* child : root->findChildren<QWidget*>()) {
        child->installEventFilter(this);
        if (!IsInteractive(child)) child->setMouseTracking(true);
    }
}

// A fixed-size, maximised or full-screen window has no resizing edges at all, so neither the
// cursor nor a press reacts there.
bool WindowChrome::Resizable() const {
    return borderWidth_ > 0 && window_->minimumSize() != window_->maximumSize() &&
           !window_->isMaximized() && !window_->isFullScreen();
}

// For example, with a border width of 4 and a width of 800, x < 4 is the left edge and x >= 796 is
// the right edge, and the point (2, 2) gives Top|Left.
Qt::Edges WindowChrome::EdgesAt(const QPoint& pos) const {
    Qt::Edges edges;
    if (!Resizable()) return edges;
    if (pos.x() < borderWidth_) edges |= Qt::LeftEdge;
    if (pos.x() >= window_->width() - borderWidth_) edges |= Qt::RightEdge;
    if (pos.y() < borderWidth_) edges |= Qt::TopEdge;
    if (pos.y() >= window_->height() - borderWidth_) edges |= Qt::BottomEdge;
    return edges;
}

void WindowChrome::UpdateCursor(Qt::Edges edges) {
    // The cursor is reset only when the window has one set, that is, after leaving the border.
    if (edges) window_->setCursor(CursorFor(edges));
    else if (window_->testAttribute(Qt::WA_SetCursor)) window_->unsetCursor();
}

// Without the window system's help: the dragged edges follow the cursor, within the
// window's minimum and maximum size; the opposite edges stay where they are.
void WindowChrome::ResizeTo(const QPoint& global) {
    // Each step is computed from the geometry and cursor at the press, not from the previous step.
    // For example, with left = 100, right = 499 and a minimum width of 200, dragging the left edge
    // by +300 is held at 499 + 1 - 200 = 300, so the width stops at 200.
    const QPoint delta = global - resizeStart_;
    QRect rect = resizeFrom_;
    const QSize least = window_->minimumSize();
    const QSize most = window_->maximumSize();
    if (resizing_ & Qt::LeftEdge)
        rect.setLeft(qBound(rect.right() + 1 - most.width(), rect.left() + delta.x(),
                            rect.right() + 1 - least.width()));
    if (resizing_ & Qt::RightEdge)
        rect.setWidth(qBound(least.width(), rect.width() + delta.x(), most.width()));
    if (resizing_ & Qt::TopEdge)
        rect.setTop(qBound(rect.bottom() + 1 - most.height(), rect.top() + delta.y(),
                           rect.bottom() + 1 - least.height()));
    if (resizing_ & Qt::BottomEdge)
        rect.setHeight(qBound(least.height(), rect.height() + delta.y(), most.height()));
    window_->setGeometry(rect);
}

// UI thread.
bool WindowChrome::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only mouse events are examined; every other event goes on to its target unchanged.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    const QPoint pos = window_->mapFromGlobal(global);
    const Qt::Edges edges = EdgesAt(pos);
    // A caption height of 0 disables caption moves, and so do presses on interactive controls
    // inside the band.
    const bool onCaption = pos.y() < captionHeight_ && !IsInteractive(watched);

    switch (type) {
    case QEvent::MouseButtonPress:
        // Only the left button starts a move or a resize; other buttons reach the control.
        if (mouse->button() != Qt::LeftButton) return false;
        // The border takes priority over the caption, so a corner inside the caption band resizes.
        // Returning true keeps the press from the control under the pointer.
        if (edges) {
            if (!IsX11()) {
                // When the system accepts the resize, no manual state is kept, and the release
                // goes to the control as usual.
                if (QWindow* handle = window_->windowHandle(); handle && handle->startSystemResize(edges)) return true;
            }
            resizing_ = edges;
            resizeStart_ = global;
            resizeFrom_ = window_->geometry();
            return true;
        }
        if (!onCaption) return false;
        if (!IsX11()) {
            if (QWindow* handle = window_->windowHandle(); handle && handle->startSystemMove()) return true;
        }
        dragging_ = true;
        // The offset is taken from the frame's top-left because move() places the frame, so the
        // grabbed point stays under the cursor.
        dragOffset_ = global - window_->frameGeometry().topLeft();
        return true;
    case QEvent::MouseMove:
        // Requiring the left button to still be held stops a move that lost its release from
        // following a hovering pointer.
        if (dragging_ && (mouse->buttons() & Qt::LeftButton)) {
            window_->move(global - dragOffset_);
            return true;
        }
        if (resizing_ && (mouse->buttons() & Qt::LeftButton)) {
            ResizeTo(global);
            return true;
        }
        // The cursor changes only while hovering, never in the middle of a press on a control.
        if (mouse->buttons() == Qt::NoButton) UpdateCursor(edges);
        return false;
    case QEvent::MouseButtonRelease:
        // A release is consumed only when it ends a hand-driven move or resize.
        if (!dragging_ && !resizing_) return false;
        dragging_ = false;
        resizing_ = {};
        return true;
    case QEvent::MouseButtonDblClick:
        // A border width above zero is required. The minimum and maximum sizes are not checked for
        // this toggle.
        if (!onCaption || edges || borderWidth_ == 0) return false;
        window_->isMaximized() ? window_->showNormal() : window_->showMaximized();
        return true;
    default:
        return false;
    }
}
