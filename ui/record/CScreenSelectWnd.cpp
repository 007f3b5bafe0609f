/*
 * Runs a modal full-screen area selection. Select builds the window on the stack, shows it modally
 * and returns Result. The window paints a screen picture taken in InitWindow and dims everything
 * outside area_. A press chooses which edges follow the mouse through EdgesAt, and moves feed
 * DragSelection. Layout repositions the border, the eight handles and the embedded tip after each
 * change. Finish(true) comes from Enter, a double click inside or the tip's OK; Finish(false) from
 * Escape or cancel. Only an accepted area is returned, made even.
 */
#include "ui/record/CScreenSelectWnd.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "ui/record/CScreenSelectTipWnd.h"
#include "ui/record/PrimaryScreen.h"

namespace {

constexpr int kHandleSize = 6;
// Black at alpha 120 of 255 over everything outside the area.
const QColor kDim(0, 0, 0, 120);

QRect ToQRect(const SelectionRect& area) {
    return QRect(area.left, area.top, area.width(), area.height());
}

}  // namespace

CScreenSelectWnd::CScreenSelectWnd(int x, int y, int width, int height)
    : area_{x, y, x + width, y + height} {
    const QSize screen = PrimaryScreenSize();
    screenWidth_ = screen.width();
    screenHeight_ = screen.height();
}

CScreenSelectWnd::~CScreenSelectWnd() = default;

std::optional<AreaRect> CScreenSelectWnd::Select(int x, int y, int width, int height) {
    CScreenSelectWnd window(x, y, width, height);
    // Covers the primary screen from (0, 0); if creation fails the result is the same as a cancel.
    if (!window.Create(nullptr, QString(), WindowStyle::PopupTool,
                       QRect(0, 0, window.screenWidth_, window.screenHeight_)))
        return std::nullopt;
    window.ShowModal();
    // The stack window outlives ShowModal, so Result still reads its area.
    return window.Result();
}

void CScreenSelectWnd::InitWindow() {
    CBaseWnd::InitWindow();
    // Taken before this window shows, so that it holds what lies under it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) screenPicture_ = screen->grabWindow(0);
    setGeometry(0, 0, screenWidth_, screenHeight_);
    SetTopmost(true);
    setMouseTracking(true);
    // The window itself tells handles from the inside; the controls only draw.
    for (QWidget* child : SkinRoot()->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    SkinRoot()->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside this window: a window of its own could be stacked under a full-screen one.
    tip_ = std::make_unique<CScreenSelectTipWnd>(this);
    // If Create fails the selection works without the numbers panel; Layout and Finish check tip_.
    if (tip_->Create(this, QStringLiteral("透明窗口演示"), WindowStyle::Embedded, QRect(0, 0, 400, 34)))
        tip_->ShowWindow(true);
    else
        tip_.reset();
    // Runs after the tip exists so the panel starts with the area's numbers.
    Layout();
}

void CScreenSelectWnd::showEvent(QShowEvent* event) {
    CBaseWnd::showEvent(event);
    // Keys reach the selection without a click first.
    activateWindow();
    setFocus();
}

void CScreenSelectWnd::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Finish(true); break;
    case Qt::Key_Escape: Finish(false); break;
    default: CBaseWnd::keyPressEvent(event);
    }
}

void CScreenSelectWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    // The window starts at (0, 0), so its coordinates are the area's screen coordinates.
    if (event->button() == Qt::LeftButton && ToQRect(area_).contains(event->position().toPoint())) Finish(true);
}

void CScreenSelectWnd::Layout() {
    const QRect rect = ToQRect(area_);
    if (QWidget* border = FindControl<QWidget>("selectBorder")) {
        border->setGeometry(rect);
        if (QWidget* centre = FindControl<QWidget>("allBtn0"))
            centre->move((rect.width() - centre->width()) / 2, (rect.height() - centre->height()) / 2);
    }
    const int half = kHandleSize / 2;
    // Uses area_.right rather than QRect::right(), which is one less; left 100, right 500 gives
    // columns 100, 300 and 500.
    const int xs[3] = {rect.left(), rect.left() + rect.width() / 2, area_.right};
    const int ys[3] = {rect.top(), rect.top() + rect.height() / 2, area_.bottom};
    struct Place {
        const char* name;
        int column, row;
    };
    // Each handle sits on a column and row of the 3 by 3 grid, the centre cell unused, centred
    // with half its size on either side.
    for (const Place& p : {Place{"nwBtn", 0, 0}, Place{"nsBtn", 1, 0}, Place{"neBtn", 2, 0},
                           Place{"wBtn", 0, 1}, Place{"eBtn", 2, 1}, Place{"swBtn", 0, 2},
                           Place{"nBtn", 1, 2}, Place{"seBtn", 2, 2}})
        if (QWidget* handle = FindControl<QWidget>(p.name))
            handle->setGeometry(xs[p.column] - half, ys[p.row] - half, kHandleSize, kHandleSize);
    if (tip_) tip_->Update(area_.left, area_.top, area_.width(), area_.height());
    update();
}

void CScreenSelectWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!screenPicture_.isNull()) painter.drawPixmap(rect(), screenPicture_);
    else painter.fillRect(rect(), Qt::black);
    // Everything except the area, so the area shows the picture undimmed.
    const QRegion outside = QRegion(rect()).subtracted(QRegion(ToQRect(area_)));
    painter.setClipRegion(outside);
    painter.fillRect(rect(), kDim);
}

// Handles first, in their table's order, then anywhere inside the area; 0 outside.
int CScreenSelectWnd::EdgesAt(const QPoint& point) const {
    // The first handle that matches wins, so in a tiny area where hit boxes overlap, table order
    // decides.
    for (const SelectionHandle& handle : kSelectionHandles) {
        const QWidget* control = FindControl<QWidget>(handle.name);
        // A little wider than drawn: 6 pixels are hard to hit.
        if (control && control->geometry().adjusted(-3, -3, 3, 3).contains(point)) return handle.edges;
    }
    // Inside the area but on no handle, kEdgeAll drags the whole rectangle.
    return ToQRect(area_).contains(point) ? kEdgeAll : 0;
}

void CScreenSelectWnd::UpdateCursor(int edges) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (edges) {
    case kEdgeAll: shape = Qt::SizeAllCursor; break;
    case kEdgeLeft | kEdgeTop: case kEdgeRight | kEdgeBottom: shape = Qt::SizeFDiagCursor; break;
    case kEdgeRight | kEdgeTop: case kEdgeLeft | kEdgeBottom: shape = Qt::SizeBDiagCursor; break;
    case kEdgeLeft: case kEdgeRight: shape = Qt::SizeHorCursor; break;
    case kEdgeTop: case kEdgeBottom: shape = Qt::SizeVerCursor; break;
    default: break;
    }
    // Any other combination, 0 included, shows the arrow.
    setCursor(shape);
}

void CScreenSelectWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A press outside gives 0, so later moves only update the cursor.
    dragEdges_ = EdgesAt(event->position().toPoint());
    last_ = event->globalPosition().toPoint();
}

void CScreenSelectWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!dragEdges_) {
        UpdateCursor(EdgesAt(event->position().toPoint()));
        return;
    }
    const QPoint now = event->globalPosition().toPoint();
    // The step since the last move, with the screen size, is applied to area_.
    DragSelection(area_, dragEdges_, now.x() - last_.x(), now.y() - last_.y(), screenWidth_,
                  screenHeight_);
    // Deltas are taken step by step, so each move adds only the latest motion.
    last_ = now;
    Layout();
}

void CScreenSelectWnd::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release ends the drag.
    if (event->button() == Qt::LeftButton) dragEdges_ = 0;
}

void CScreenSelectWnd::ApplyTyped(int x, int y, int width, int height) {
    // Numbers that do not fit are ignored; the area and the fields keep their values until the
    // next Update.
    if (!TypedAreaFits(x, y, width, height, screenWidth_, screenHeight_)) return;
    // Typed 10, 20, 300, 200 gives edges left 10, top 20, right 310, bottom 220.
    area_ = {x, y, x + width, y + height};
    Layout();
}

void CScreenSelectWnd::Finish(bool accepted) {
    accepted_ = accepted;
    // The tip closes first so it is gone with this window; Close gives 1 when accepted, else 0.
    if (tip_) tip_->Close(0);
    Close(accepted ? 1 : 0);
}

std::optional<AreaRect> CScreenSelectWnd::Result() const {
    if (!accepted_) return std::nullopt;
    // The even area is turned back into position and size.
    const SelectionRect even = MakeEvenArea(area_);
    return AreaRect{even.left, even.top, even.width(), even.height()};
}
