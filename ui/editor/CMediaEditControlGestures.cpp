// The timeline's gestures: drags on the ruler and the fragments, the wheel, tooltips.
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/BroadcastCenter.h"
#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/EditorClock.h"

namespace {

// Ctrl+wheel zooms by this factor per notch. For example, one notch up (delta 120) gives 1.25^-1 =
// 0.8.
constexpr double kWheelZoomStep = 1.25;  // per wheel notch

}  // namespace

QString CMediaEditControlUI::TooltipText(const EditFragment& fragment) {
    return QStringLiteral("文件：%1\n泳道时间：%2\n文件时间：%3\n时长：%4")
        .arg(QString::fromStdString(fragment.Video.VideoPath), EditorClock(fragment.LaneTime), EditorClock(fragment.FileTime),
             EditorClock(fragment.Duration));
}

void CMediaEditControlUI::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a drag. downX_ records the press so that dragTo can measure how
    // far the pointer has moved since.
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    downX_ = point.x();
    if (lanesRect().contains(point)) {
        const Hit hit = hitTest(point);
        if (!hit.fragment) return;  // empty space keeps the selection
        selected_ = hit.fragment;
        // An edge zone picks a resize, anywhere else on the fragment picks a move. dragStartValue_
        // holds the value the drag changes: the duration for an end resize and the lane time
        // otherwise.
        dragMode_ = hit.startZone ? kResizeStart : hit.endZone ? kResizeEnd : kMove;
        dragStartValue_ = dragMode_ == kResizeEnd ? selected_->Duration : selected_->LaneTime;
        dragStartDuration_ = selected_->Duration;
        // Holding Shift at the press turns a start resize into a ripple resize.
        rippleDrag_ = dragMode_ == kResizeStart && (event->modifiers() & Qt::ShiftModifier);
        viewport()->update();
        return;
    }
    // A press below the ruler that is not in the lanes does nothing.
    if (point.y() >= kRulerHeight) return;
    if (playRect().contains(point)) {
        dragMode_ = kPlayHead;
        dragStartValue_ = cursor_;
    } else if (cutLeftRect().contains(point)) {
        dragMode_ = kCutLeft;
        dragStartValue_ = markStart_;
    } else if (cutRightRect().contains(point)) {
        dragMode_ = kCutRight;
        dragStartValue_ = markEnd_;
    } else {
        // A press along the ruler puts the play head there and lets it follow the pointer.
        const int64_t t = toMs(horizontalScrollBar()->value() + int64_t{point.x()});
        setCursor(static_cast<int>(std::clamp<int64_t>(t, 0, std::max(projectEnd(), 0))));
        relayout();
        dragMode_ = kPlayHead;
        dragStartValue_ = cursor_;
    }
    // TimelineMoved is sent for every ruler press, including a grab of the play or cut handles.
    BroadcastCenter::instance().Send(TimelineMoved);
}

void CMediaEditControlUI::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (dragMode_ == kNone) {
        // With no drag active, a move only updates the hover cursor and the tooltip.
        const Hit hit = hitTest(point);
        viewport()->setCursor(hit.startZone || hit.endZone ? Qt::SizeHorCursor : Qt::ArrowCursor);
        if (hit.fragment) showTooltip(hit.fragment, event->globalPosition().toPoint());
        else hideTooltip();
        return;
    }
    dragTo(point);
    // Modes from kMove onwards edit a fragment, which mouseReleaseEvent also relies on.
    if (selected_ && dragMode_ >= kMove) showTooltip(selected_, event->globalPosition().toPoint());
    else hideTooltip();
}

void CMediaEditControlUI::dragTo(const QPoint& point) {
    // Example: a press at x 100 with dragStartValue_ 5000 and the pointer now at 150 gives
    // toMs(50) + 5000. Clamping to ±INT_MAX/2 keeps the int conversion and later additions in
    // range.
    int64_t m = toMs(int64_t{point.x() - downX_}) + dragStartValue_;
    m = std::clamp<int64_t>(m, INT_MIN / 2, INT_MAX / 2);
    // Ruler modes (up to kCutRight) stop at 0. Fragment modes pass negative values on, for the
    // move and resize functions to bound.
    const int value = dragMode_ <= kCutRight ? static_cast<int>(std::max<int64_t>(0, m)) : static_cast<int>(m);
    switch (dragMode_) {
    case kPlayHead: {
        // The play head stops at the project's end.
        const int end = projectEnd();
        // When the project end is 0 or less, it sets no limit.
        const int t = end > 0 ? std::min(value, end) : value;
        if (t != cursor_) {
            setCursor(t);
            emit cursorScrubbed(t);
        }
        break;
    }
    case kCutLeft:
        // A play head sitting on the mark moves with it, and neither mark passes the other.
        if (cursor_ == markStart_) cursor_ = std::min(value, markEnd_);
        markStart_ = std::min(value, markEnd_);
        break;
    case kCutRight:
        if (cursor_ == markEnd_) cursor_ = std::max(value, markStart_);
        markEnd_ = std::max(value, markStart_);
        break;
    case kMove: moveSelected(value); break;
    case kResizeStart: resizeSelectedStart(value); break;
    case kResizeEnd: resizeSelectedEnd(value); break;
    case kNone: break;
    }
    scrollForOvershoot(point);
    viewport()->update();
}

void CMediaEditControlUI::moveSelected(int m) {
    auto [lane, index] = locateSelected();
    // A selection found in no lane is left untouched.
    if (lane < 0) return;
    const auto& fragments = model_->Lanes[lane]->Fragments;
    // The lane time is held between the previous fragment's end (or 0) and the next fragment's
    // start minus this duration. Example: previous ends at 2000, next starts at 9000, duration
    // 3000 gives 2000..6000.
    const int64_t low = index > 0 ? fragments[index - 1]->end() : 0;
    const int64_t high = index + 1 < static_cast<int>(fragments.size())
                             ? int64_t{fragments[index + 1]->LaneTime} - selected_->Duration
                             : INT_MAX / 2;
    selected_->LaneTime = static_cast<int>(std::max(low, std::min<int64_t>(m, high)));
}

void CMediaEditControlUI::resizeSelectedStart(int m) {
    auto [lane, index] = locateSelected();
    if (lane < 0) return;
    if (rippleDrag_) {
        // The start stays; the trimmed time closes up behind the fragment.
        const int64_t duration = int64_t{dragStartDuration_} - (int64_t{m} - dragStartValue_);
        model_->Lanes[lane]->rippleResizeStart(static_cast<size_t>(index),
                                               static_cast<int>(std::clamp<int64_t>(duration, 0, INT_MAX)));
        return;
    }
    const auto& fragments = model_->Lanes[lane]->Fragments;
    const int64_t low = index > 0 ? fragments[index - 1]->end() : 0;
    const int64_t end = selected_->end();
    // The end stays fixed. The start lies between the previous fragment's end and the end minus
    // the minimum duration, and resizeStart receives end − start.
    const int64_t start = std::max(low, std::min<int64_t>(m, end - EditFragment::kMinDurationMs));
    selected_->resizeStart(static_cast<int>(end - start));
}

void CMediaEditControlUI::resizeSelectedEnd(int m) {
    auto [lane, index] = locateSelected();
    if (lane < 0) return;
    const auto& fragments = model_->Lanes[lane]->Fragments;
    // The end may grow only up to the next fragment's start. Values below the minimum duration
    // become the minimum.
    const int64_t limit = index + 1 < static_cast<int>(fragments.size())
                              ? int64_t{fragments[index + 1]->LaneTime} - selected_->LaneTime
                              : INT_MAX / 2;
    selected_->resizeEnd(m >= EditFragment::kMinDurationMs ? static_cast<int>(std::min<int64_t>(limit, m))
                                                           : EditFragment::kMinDurationMs);
}

void CMediaEditControlUI::scrollForOvershoot(const QPoint& point) {
    QScrollBar* bar = horizontalScrollBar();
    const QRect lanes = lanesRect();
    // With no visible bar and no range, there is nothing to scroll.
    if (!bar->isVisible() && bar->maximum() == 0) return;
    int overshoot = 0;
    if (point.x() < lanes.left()) overshoot = point.x() - lanes.left();
    if (point.x() > lanes.right()) overshoot = point.x() - lanes.right();
    if (overshoot == 0) return;
    // Scrolling past the maximum widens the range, so a drag can carry content beyond the current
    // end.
    if (bar->value() + overshoot > bar->maximum()) bar->setMaximum(bar->value() + overshoot);
    bar->setValue(bar->value() + overshoot);
    downX_ -= overshoot;  // the content moved under the pointer
}

void CMediaEditControlUI::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The state is reset before the broadcasts, so receivers never see a drag still in progress.
    const DragMode ended = dragMode_;
    dragMode_ = kNone;
    rippleDrag_ = false;
    // Fragment edits send TimelineEdited and ruler drags send TimelineMoved; a release with no
    // drag sends nothing.
    if (ended >= kMove) {
        relayout();
        BroadcastCenter::instance().Send(TimelineEdited);
    } else if (ended != kNone) {
        relayout();
        BroadcastCenter::instance().Send(TimelineMoved);
    }
}

void CMediaEditControlUI::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();  // some systems turn Shift+wheel sideways
    if (delta == 0) return;
    // angleDelta counts 120 per notch. Shift scrolls an eighth of the view per notch and a plain
    // wheel scrolls one lane height; turning the wheel up moves back.
    const double notches = delta / 120.0;
    if (event->modifiers() & Qt::ControlModifier) {
        zoomBy(std::pow(kWheelZoomStep, -notches), static_cast<int>(event->position().x()));
    } else if (event->modifiers() & Qt::ShiftModifier) {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - static_cast<int>(notches * viewport()->width() / 8));
    } else {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() - static_cast<int>(notches * kLaneHeight));
    }
    event->accept();
}

void CMediaEditControlUI::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    hideTooltip();
}

void CMediaEditControlUI::showTooltip(const EditFragment* fragment, const QPoint& globalPos) {
    // Fields are compared by value because the stored fragment is a clone. The tip is shown again
    // when a field changes during a drag, or when it is hidden.
    const bool same = tooltipFragment_ && tooltipFragment_->LaneTime == fragment->LaneTime &&
                      tooltipFragment_->FileTime == fragment->FileTime &&
                      tooltipFragment_->Duration == fragment->Duration && tooltipFragment_->Video == fragment->Video;
    if (same && QToolTip::isVisible()) return;
    tooltipFragment_ = fragment->clone();
    QToolTip::showText(globalPos + QPoint(12, 16), TooltipText(*fragment), viewport());
}

void CMediaEditControlUI::hideTooltip() {
    // Dropping the clone makes the next showTooltip show the tip again.
    tooltipFragment_.reset();
    QToolTip::hideText();
}
