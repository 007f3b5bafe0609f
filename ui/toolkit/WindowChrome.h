#pragma once
// Moving and resizing a frameless window the way a framed one is: dragging its caption band
// moves it, dragging within its border resizes it, a double click on the caption maximises
// or restores it. On Wayland both go through the compositor; on X11 the window follows the
// pointer itself, which every window manager lets it do.
#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

class WindowChrome : public QObject {
    Q_OBJECT
public:
    // captionHeight: height of the band at the top that moves the window (0: none);
    // borderWidth: width of the resizing border (0: not resizable).
    WindowChrome(QWidget* window, int captionHeight, int borderWidth);

    // Watches the window's mouse events and those of every control below root.
    void Track(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::Edges EdgesAt(const QPoint& windowPos) const;
    bool Resizable() const;
    void UpdateCursor(Qt::Edges edges);

    QWidget* window_;
    int captionHeight_;
    int borderWidth_;
    void ResizeTo(const QPoint& global);

    bool dragging_ = false;
    QPoint dragOffset_;  // cursor position relative to the window's top-left while dragging
    Qt::Edges resizing_;    // edges being dragged by hand, none when not resizing
    QPoint resizeStart_;    // cursor position where the resize began
    QRect resizeFrom_;      // the window's geometry then
};
