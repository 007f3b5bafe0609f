#include "ui/editor/CMediaEditControlUI.h"

#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/BroadcastCenter.h"
#include "media/MediaHelpers.h"
#include "ui/editor/EditorClock.h"
#include "ui/editor/ScrollListener.h"
#include "ui/toolkit/ImageDescription.h"

namespace {

constexpr int kCutMarkWidth = 14;
constexpr int kMarkHeight = 15;
constexpr int kPlayWidth = 13;
constexpr int kBarOverhangPx = 100;  // bars are clipped this far outside the view
constexpr int kLabelGapPx = 14;      // between two ruler labels
constexpr int kRulerFontPx = 10;
constexpr double kWheelZoomStep = 1.25;  // per wheel notch

QString Clock(int64_t ms) { return EditorClock(ms); }

// Round steps a reader counts in: seconds 1, 2, 5, 10, 15, 30; minutes likewise; hours.
constexpr CMediaEditControlUI::RulerStep kRulerSteps[] = {
    {10, 5},      {20, 4},      {50, 5},      {100, 5},     {200, 4},      {500, 5},
    {1000, 5},    {2000, 4},    {5000, 5},    {10000, 5},   {15000, 3},    {30000, 6},
    {60000, 6},   {120000, 4},  {300000, 5},  {600000, 5},  {900000, 3},   {1800000, 6},
    {3600000, 6}, {7200000, 4}, {18000000, 5}, {36000000, 5}, {86400000, 6},
};

QFont RulerFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(kRulerFontPx);
    return font;
}

void PaintImage(QPainter& painter, const QString& description, const QRect& area) {
    PaintImageDescription(painter, area, ParseImageDescription(description));
}

// A fragment bar's image, read once: thousands of bars are drawn per paint.
struct BarImage {
    QPixmap pixmap;
    QMargins corner;
};

const BarImage& BarImageFor(bool selected) {
    static const BarImage images[2] = {
        [] {
            const ImageDescription d = ParseImageDescription(CMediaEditControlUI::FragmentImage(false, 12));
            return BarImage{QPixmap::fromImage(LoadSkinImage(d.file)), d.corner};
        }(),
        [] {
            const ImageDescription d = ParseImageDescription(CMediaEditControlUI::FragmentImage(true, 12));
            return BarImage{QPixmap::fromImage(LoadSkinImage(d.file)), d.corner};
        }()};
    return images[selected ? 1 : 0];
}

// Draws a bar as FragmentImage(selected, width) describes it: with its corners kept when wide
// enough, else the whole image stretched.
void PaintBar(QPainter& painter, const QRect& bar, bool selected) {
    const BarImage& image = BarImageFor(selected);
    if (image.pixmap.isNull()) return;
    if (bar.width() >= CMediaEditControlUI::kCornerMinWidthPx)
        qDrawBorderPixmap(&painter, bar, image.corner, image.pixmap, image.pixmap.rect(), image.corner);
    else
        painter.drawPixmap(bar, image.pixmap);
}

}  // namespace

CMediaEditControlUI::Scale CMediaEditControlUI::ZoomScale(int sliderValue) {
    const int64_t a = 100 - std::clamp(sliderValue, 1, 100) + 1;
    const int64_t t = a * a * a / 10 + 10 * a * a + 90;
    return {static_cast<int>((t / 100) * 3000 / t), static_cast<int>((t / 100) * 100)};
}

QString CMediaEditControlUI::FragmentImage(bool selected, int widthPx) {
    const QString file = selected ? QStringLiteral("edit\\select_fragment.png") : QStringLiteral("edit\\unselect_fragment.png");
    return widthPx >= kCornerMinWidthPx ? QStringLiteral("file='%1' corner='6,6,6,6'").arg(file)
                                        : QStringLiteral("file='%1'").arg(file);
}

QString CMediaEditControlUI::TooltipText(const EditFragment& fragment) {
    return QStringLiteral("文件：%1\n泳道时间：%2\n文件时间：%3\n时长：%4")
        .arg(QString::fromStdString(fragment.Video.VideoPath), Clock(fragment.LaneTime), Clock(fragment.FileTime),
             Clock(fragment.Duration));
}

CMediaEditControlUI::RulerStep CMediaEditControlUI::RulerStepFor(double msPerPx, int labelPx) {
    for (const RulerStep& step : kRulerSteps)
        if (static_cast<double>(step.majorMs) / msPerPx >= labelPx) return step;
    return kRulerSteps[std::size(kRulerSteps) - 1];
}

CMediaEditControlUI::CMediaEditControlUI(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(kLaneHeight);
}

CMediaEditControlUI::~CMediaEditControlUI() = default;

void CMediaEditControlUI::setModel(EditInfo* model) {
    model_ = model;
    selected_ = nullptr;
    relayout();
}

void CMediaEditControlUI::setScale(int pxPerUnit, int msPerUnit) {
    pxPerUnit_ = std::max(1, pxPerUnit);
    msPerUnit_ = std::max(1, msPerUnit);
    fitted_ = fitPending_ = false;
    if (!size().isEmpty()) relayout();
}

void CMediaEditControlUI::setMsPerPx(double msPerPx, int anchorX) {
    const int64_t anchorTime = toMs(horizontalScrollBar()->value() + int64_t{anchorX});
    pxPerUnit_ = 1000;
    msPerUnit_ = static_cast<int>(std::clamp(std::llround(msPerPx * 1000), 1LL, static_cast<long long>(INT_MAX)));
    fitted_ = fitPending_ = false;
    relayout();
    horizontalScrollBar()->setValue(static_cast<int>(std::clamp<int64_t>(toPx(anchorTime) - anchorX, 0, INT_MAX)));
    emit zoomChanged();
}

void CMediaEditControlUI::zoomBy(double factor, int anchorX) {
    const int width = std::max(1, viewport()->width() - kEndMarginPx);
    // Zooming out never goes past the whole project in sight.
    const double widest = std::max(kMaxMsPerPx, static_cast<double>(projectEnd()) / width);
    setMsPerPx(std::clamp(msPerPx() * factor, kMinMsPerPx, widest), anchorX);
}

void CMediaEditControlUI::zoomToFit() {
    fitted_ = true;
    fitPending_ = viewport()->width() <= kEndMarginPx;
    if (!fitPending_) applyFit();
}

void CMediaEditControlUI::applyFit() {
    const int width = viewport()->width() - kEndMarginPx;
    if (width <= 0) return;
    const double msPerPx = std::max(kMinMsPerPx, static_cast<double>(std::max(projectEnd(), 1000)) / width);
    // Rounded up, so that the end stays inside the view.
    pxPerUnit_ = 1000;
    msPerUnit_ = static_cast<int>(std::min<double>(INT_MAX, std::ceil(msPerPx * 1000)));
    relayout();
    horizontalScrollBar()->setValue(0);
    emit zoomChanged();
}

int CMediaEditControlUI::projectEnd() const {
    return model_ ? static_cast<int>(std::min<int64_t>(model_->duration(), INT_MAX)) : 0;
}

int CMediaEditControlUI::cursorX() const {
    return static_cast<int>(toPx(cursor_)) - horizontalScrollBar()->value();
}

void CMediaEditControlUI::revealCursor() {
    const int x = cursorX();
    const int width = viewport()->width();
    if (x >= 0 && x < width) return;
    relayout();
    horizontalScrollBar()->setValue(std::max(0, static_cast<int>(toPx(cursor_)) - width / 2));
}

int64_t CMediaEditControlUI::toPx(int64_t timeMs) const { return timeMs * pxPerUnit_ / msPerUnit_; }
int64_t CMediaEditControlUI::toMs(int64_t px) const { return px * msPerUnit_ / pxPerUnit_; }

void CMediaEditControlUI::relayout() {
    dropSelectionIfGone();
    const int64_t duration = model_ ? model_->duration() : 0;
    const int64_t contentWidth = toPx(std::max<int64_t>({cursor_, markEnd_, duration})) + 100;
    const int contentHeight = model_ ? static_cast<int>(model_->Lanes.size()) * kLaneHeight : 0;
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, static_cast<int>(std::clamp<int64_t>(contentWidth - view.width(), 0, INT_MAX)));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - (view.height() - kRulerHeight)));
    verticalScrollBar()->setPageStep(std::max(kLaneHeight, view.height() - kRulerHeight));
    viewport()->update();
}

void CMediaEditControlUI::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (fitted_ && viewport()->width() > kEndMarginPx) {
        fitPending_ = false;
        applyFit();
        return;
    }
    relayout();
}

void CMediaEditControlUI::scrollContentsBy(int, int) {
    const int vertical = verticalScrollBar()->value();
    if (vertical != lastVScroll_) {
        lastVScroll_ = vertical;
        if (listener_) listener_->onScroll(vertical);
    }
    viewport()->update();
}

void CMediaEditControlUI::setCursor(int timeMs) {
    if (cursor_ == markStart_ && cursor_ == markEnd_) markStart_ = markEnd_ = timeMs;
    cursor_ = timeMs;
    viewport()->update();
}

void CMediaEditControlUI::cutMarked() {
    if (model_) {
        for (auto& lane : model_->Lanes) lane->removeRange(markStart_, markEnd_);
    }
    const bool cursorOnMark = cursor_ == markStart_ || cursor_ == markEnd_;
    markEnd_ = markStart_;
    if (cursorOnMark) cursor_ = markStart_;
    selected_ = nullptr;
    relayout();
}

void CMediaEditControlUI::closeRange(int a, int b) {
    const int64_t length = int64_t{b} - a;
    if (cursor_ >= b) cursor_ = static_cast<int>(cursor_ - length);
    else if (cursor_ > a) cursor_ = a;
    markStart_ = markEnd_ = cursor_;
    selected_ = nullptr;
    relayout();
}

void CMediaEditControlUI::splitAtCursor() {
    if (model_) {
        for (auto& lane : model_->Lanes) lane->splitAt(cursor_);
    }
    dropSelectionIfGone();
    viewport()->update();
}

void CMediaEditControlUI::clearSelection() {
    selected_ = nullptr;
    viewport()->update();
}

std::pair<int, int> CMediaEditControlUI::locateSelected() const {
    if (!model_ || !selected_) return {-1, -1};
    for (size_t l = 0; l < model_->Lanes.size(); ++l) {
        const auto& fragments = model_->Lanes[l]->Fragments;
        for (size_t i = 0; i < fragments.size(); ++i)
            if (fragments[i].get() == selected_) return {static_cast<int>(l), static_cast<int>(i)};
    }
    return {-1, -1};
}

void CMediaEditControlUI::dropSelectionIfGone() {
    if (selected_ && locateSelected().first < 0) selected_ = nullptr;
}

QRect CMediaEditControlUI::lanesRect() const {
    const QSize view = viewport()->size();
    return QRect(0, kRulerHeight, view.width(), std::max(0, view.height() - kRulerHeight));
}

QRect CMediaEditControlUI::playRect() const {
    const int x = static_cast<int>(toPx(cursor_)) - horizontalScrollBar()->value();
    return QRect(x - kPlayWidth / 2, 0, kPlayWidth, kMarkHeight);
}

QRect CMediaEditControlUI::cutLeftRect() const {
    const int x = static_cast<int>(toPx(markStart_)) - horizontalScrollBar()->value();
    return QRect(x - kCutMarkWidth, 0, kCutMarkWidth, kMarkHeight);
}

QRect CMediaEditControlUI::cutRightRect() const {
    const int x = static_cast<int>(toPx(markEnd_)) - horizontalScrollBar()->value();
    return QRect(x, 0, kCutMarkWidth, kMarkHeight);
}

CMediaEditControlUI::Hit CMediaEditControlUI::hitTest(const QPoint& point) const {
    Hit hit;
    const QRect lanes = lanesRect();
    if (!model_ || !lanes.contains(point)) return hit;
    const int lane = (point.y() + verticalScrollBar()->value() - lanes.top()) / kLaneHeight;
    if (lane < 0 || lane >= static_cast<int>(model_->Lanes.size())) return hit;
    const int64_t xContent = horizontalScrollBar()->value() + point.x() - lanes.left();
    const int64_t t = toMs(xContent);
    const auto& fragments = model_->Lanes[lane]->Fragments;
    for (size_t i = 0; i < fragments.size(); ++i) {
        EditFragment* f = fragments[i].get();
        if (f->LaneTime <= t && t <= f->end()) {
            hit.lane = lane;
            hit.index = static_cast<int>(i);
            hit.fragment = f;
            const int64_t startPx = toPx(f->LaneTime);
            const int64_t endPx = toPx(f->end());
            const int64_t zone = std::min<int64_t>(endPx - startPx, kEdgeZonePx);
            hit.startZone = xContent >= startPx && xContent <= startPx + zone;
            hit.endZone = !hit.startZone && xContent >= endPx - zone && xContent <= endPx;
            return hit;
        }
    }
    return hit;
}

void CMediaEditControlUI::paintEvent(QPaintEvent*) {
    dropSelectionIfGone();
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), bkColor_);
    paintRuler(painter);
    paintLanes(painter);
    paintMarks(painter);
    paintPlayHead(painter);
}

void CMediaEditControlUI::paintRuler(QPainter& painter) {
    const int hpos = horizontalScrollBar()->value();
    const int width = viewport()->width();
    painter.setPen(scaleColor_);
    painter.setFont(RulerFont(font()));
    const QFontMetrics metrics = painter.fontMetrics();
    // Labels with milliseconds are wider: pick the step with the label it would carry.
    RulerStep step = RulerStepFor(msPerPx(), metrics.horizontalAdvance(QStringLiteral("0:00:00")) + kLabelGapPx);
    if (step.majorMs % 1000 != 0)
        step = RulerStepFor(msPerPx(), metrics.horizontalAdvance(QStringLiteral("0:00:00.000")) + kLabelGapPx);
    const int64_t minor = step.majorMs / step.minorCount;
    const QRect playLabel = playLabelRect();
    rulerLabels_.clear();
    const int64_t firstTime = std::max<int64_t>(0, toMs(std::max(0, hpos)) / step.majorMs * step.majorMs);
    for (int64_t t = firstTime;; t += minor) {
        const int64_t x = toPx(t) - hpos;
        if (x > width) break;
        const bool major = t % step.majorMs == 0;
        const bool half = !major && step.minorCount % 2 == 0 && t % (step.majorMs / 2) == 0;
        const int length = major ? 12 : half ? 9 : 3;
        painter.drawLine(QPointF(static_cast<double>(x), 0), QPointF(static_cast<double>(x), length));
        if (!major) continue;
        const QString label = RulerLabel(t, step.majorMs);
        const QRect box(static_cast<int>(x) + 2, 14, metrics.horizontalAdvance(label) + 2, 16);
        if (box.intersects(playLabel) || box.right() > width) continue;  // the play head's time has the place
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, label);
        rulerLabels_.push_back(box);
    }
    painter.setPen(separatorColor_);
    painter.drawLine(0, kRulerHeight - 1, width, kRulerHeight - 1);
}

QRect CMediaEditControlUI::playLabelRect() const {
    const int x = cursorX();
    const int textWidth = QFontMetrics(RulerFont(font())).horizontalAdvance(Clock(cursor_)) + 8;
    // Near the right edge the time is written on the left of the line.
    const int left = x + textWidth > viewport()->width() ? x - textWidth : x;
    return QRect(left, kMarkHeight, textWidth, 15);
}

void CMediaEditControlUI::paintLanes(QPainter& painter) {
    if (!model_) return;
    const QRect lanes = lanesRect();
    painter.save();
    painter.setClipRect(lanes);
    const int hpos = horizontalScrollBar()->value();
    const int vpos = verticalScrollBar()->value();
    const int firstLane = vpos / kLaneHeight;
    QFont small = font();
    small.setPixelSize(11);
    painter.setFont(small);
    for (int l = firstLane; l < static_cast<int>(model_->Lanes.size()); ++l) {
        const int top = lanes.top() + l * kLaneHeight - vpos;
        if (top > lanes.bottom()) break;
        for (const auto& fragment : model_->Lanes[l]->Fragments) {
            const int64_t start = toPx(fragment->LaneTime) - hpos;
            const int64_t end = toPx(fragment->end()) - hpos;
            if (end < 0) continue;
            if (start > lanes.width()) break;
            const int left = static_cast<int>(std::max<int64_t>(start, -kBarOverhangPx));
            const int right = static_cast<int>(std::min<int64_t>(end, lanes.width() + kBarOverhangPx));
            const QRect bar(left, top + 4, std::max(1, right - left), kLaneHeight - 8);
            const bool isSelected = fragment.get() == selected_;
            PaintBar(painter, bar, isSelected);
            if (bar.width() > 40) {
                painter.setPen(QColor(0xE0, 0xE0, 0xE0));
                const QRect text = bar.adjusted(std::max(8, -left + 8), 0, -8, 0);
                const QString name = QString::fromStdString(fragment->Video.VideoPath).section('/', -1);
                painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                                 painter.fontMetrics().elidedText(name, Qt::ElideRight, text.width()));
            }
        }
        painter.setPen(separatorColor_);
        painter.drawLine(0, top + kLaneHeight - 1, lanes.width(), top + kLaneHeight - 1);
    }
    painter.restore();
}

void CMediaEditControlUI::paintMarks(QPainter& painter) {
    const int hpos = horizontalScrollBar()->value();
    const QRect lanes = lanesRect();
    const int left = static_cast<int>(toPx(markStart_)) - hpos;
    const int right = static_cast<int>(toPx(markEnd_)) - hpos;
    if (right > left) painter.fillRect(QRect(left, lanes.top(), right - left, lanes.height()), cutAreaColor_);
    PaintImage(painter, cutLeftImage_, cutLeftRect());
    PaintImage(painter, cutRightImage_, cutRightRect());
}

void CMediaEditControlUI::paintPlayHead(QPainter& painter) {
    const QRect handle = playRect();
    PaintImage(painter, playImage_, handle);
    const int x = cursorX();
    const QRect box = playLabelRect();
    painter.fillRect(box, bkColor_);
    painter.setPen(scaleColor_);
    painter.setFont(RulerFont(font()));
    painter.drawText(box.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Clock(cursor_));
    painter.setPen(playLineColor_);
    const QRect lanes = lanesRect();
    painter.drawLine(x, lanes.top(), x, lanes.bottom());
}

void CMediaEditControlUI::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    downX_ = point.x();
    if (lanesRect().contains(point)) {
        const Hit hit = hitTest(point);
        if (!hit.fragment) return;  // empty space keeps the selection
        selected_ = hit.fragment;
        dragMode_ = hit.startZone ? kResizeStart : hit.endZone ? kResizeEnd : kMove;
        dragStartValue_ = dragMode_ == kResizeEnd ? selected_->Duration : selected_->LaneTime;
        dragStartDuration_ = selected_->Duration;
        rippleDrag_ = dragMode_ == kResizeStart && (event->modifiers() & Qt::ShiftModifier);
        viewport()->update();
        return;
    }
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
    BroadcastCenter::instance().Send(TimelineMoved);
}

void CMediaEditControlUI::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (dragMode_ == kNone) {
        const Hit hit = hitTest(point);
        viewport()->setCursor(hit.startZone || hit.endZone ? Qt::SizeHorCursor : Qt::ArrowCursor);
        if (hit.fragment) showTooltip(hit.fragment, event->globalPosition().toPoint());
        else hideTooltip();
        return;
    }
    dragTo(point);
    if (selected_ && dragMode_ >= kMove) showTooltip(selected_, event->globalPosition().toPoint());
    else hideTooltip();
}

void CMediaEditControlUI::dragTo(const QPoint& point) {
    int64_t m = toMs(int64_t{point.x() - downX_}) + dragStartValue_;
    m = std::clamp<int64_t>(m, INT_MIN / 2, INT_MAX / 2);
    const int value = dragMode_ <= kCutRight ? static_cast<int>(std::max<int64_t>(0, m)) : static_cast<int>(m);
    switch (dragMode_) {
    case kPlayHead: {
        // The play head stops at the project's end.
        const int end = projectEnd();
        const int t = end > 0 ? std::min(value, end) : value;
        if (t != cursor_) {
            setCursor(t);
            emit cursorScrubbed(t);
        }
        break;
    }
    case kCutLeft:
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
    if (lane < 0) return;
    const auto& fragments = model_->Lanes[lane]->Fragments;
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
    const int64_t start = std::max(low, std::min<int64_t>(m, end - EditFragment::kMinDurationMs));
    selected_->resizeStart(static_cast<int>(end - start));
}

void CMediaEditControlUI::resizeSelectedEnd(int m) {
    auto [lane, index] = locateSelected();
    if (lane < 0) return;
    const auto& fragments = model_->Lanes[lane]->Fragments;
    const int64_t limit = index + 1 < static_cast<int>(fragments.size())
                              ? int64_t{fragments[index + 1]->LaneTime} - selected_->LaneTime
                              : INT_MAX / 2;
    selected_->resizeEnd(m >= EditFragment::kMinDurationMs ? static_cast<int>(std::min<int64_t>(limit, m))
                                                           : EditFragment::kMinDurationMs);
}

void CMediaEditControlUI::scrollForOvershoot(const QPoint& point) {
    QScrollBar* bar = horizontalScrollBar();
    const QRect lanes = lanesRect();
    if (!bar->isVisible() && bar->maximum() == 0) return;
    int overshoot = 0;
    if (point.x() < lanes.left()) overshoot = point.x() - lanes.left();
    if (point.x() > lanes.right()) overshoot = point.x() - lanes.right();
    if (overshoot == 0) return;
    if (bar->value() + overshoot > bar->maximum()) bar->setMaximum(bar->value() + overshoot);
    bar->setValue(bar->value() + overshoot);
    downX_ -= overshoot;  // the content moved under the pointer
}

void CMediaEditControlUI::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const DragMode ended = dragMode_;
    dragMode_ = kNone;
    rippleDrag_ = false;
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
    const bool same = tooltipFragment_ && tooltipFragment_->LaneTime == fragment->LaneTime &&
                      tooltipFragment_->FileTime == fragment->FileTime &&
                      tooltipFragment_->Duration == fragment->Duration && tooltipFragment_->Video == fragment->Video;
    if (same && QToolTip::isVisible()) return;
    tooltipFragment_ = fragment->clone();
    QToolTip::showText(globalPos + QPoint(12, 16), TooltipText(*fragment), viewport());
}

void CMediaEditControlUI::hideTooltip() {
    tooltipFragment_.reset();
    QToolTip::hideText();
}
