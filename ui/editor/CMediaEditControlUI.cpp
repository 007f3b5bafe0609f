/*
 * Implements the timeline control's scale, scrolling, layout, play head and cut marks, the edits
 * it applies to the model, and hit testing. Time maps to content pixels through the ratio
 * pxPerUnit_/msPerUnit_ (toPx, toMs), and each handle rectangle subtracts the horizontal scroll
 * value to get a viewport x. Changes to the scale, the model or the marks end in relayout, which
 * resizes the scroll ranges and repaints. zoomToFit sets fitted_, so resizeEvent reapplies the fit
 * until setScale or setMsPerPx clears it. The selection is a raw pointer into the model's
 * fragments, so edits that may remove fragments either drop it or check it with
 * dropSelectionIfGone.
 */
#include "ui/editor/CMediaEditControlUI.h"

#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/editor/EditorClock.h"
#include "ui/editor/ScrollListener.h"

namespace {

// Handle sizes in viewport pixels: the left cut mark ends at its time, the right one starts at its
// time, and the play handle is centred on the play head.
constexpr int kCutMarkWidth = 14;
constexpr int kMarkHeight = 15;
constexpr int kPlayWidth = 13;
constexpr int kRulerFontPx = 10;

// Round steps a reader counts in: seconds 1, 2, 5, 10, 15, 30; minutes likewise; hours.
constexpr CMediaEditControlUI::RulerStep kRulerSteps[] = {
    {10, 5},      {20, 4},      {50, 5},      {100, 5},     {200, 4},      {500, 5},
    {1000, 5},    {2000, 4},    {5000, 5},    {10000, 5},   {15000, 3},    {30000, 6},
    {60000, 6},   {120000, 4},  {300000, 5},  {600000, 5},  {900000, 3},   {1800000, 6},
    {3600000, 6}, {7200000, 4}, {18000000, 5}, {36000000, 5}, {86400000, 6},
};

}  // namespace

// a runs from 100 at slider 1 down to 1 at slider 100; values outside 1-100 are clamped first. At
// slider 100, a = 1 and t = 0 + 10 + 90 = 100, giving 30 px per 100 ms. At slider 1, a = 100 and t
// = 100000 + 100000 + 90 = 200090; t / 100 truncates to 2000, giving 6000000 / 200090 = 29 px per
// 200000 ms, about 6900 ms per pixel.
CMediaEditControlUI::Scale CMediaEditControlUI::ZoomScale(int sliderValue) {
    const int64_t a = 100 - std::clamp(sliderValue, 1, 100) + 1;
    const int64_t t = a * a * a / 10 + 10 * a * a + 90;
    return {static_cast<int>((t / 100) * 3000 / t), static_cast<int>((t / 100) * 100)};
}

// Scans the steps from finest to coarsest and takes the first whose major spacing in pixels
// reaches labelPx. At 10 ms per px with labelPx 60, 500 ms gives 50 px and is passed over, while
// 1000 ms gives 100 px and is chosen. When no step is wide enough, the coarsest one is returned.
CMediaEditControlUI::RulerStep CMediaEditControlUI::RulerStepFor(double msPerPx, int labelPx) {
    for (const RulerStep& step : kRulerSteps)
        if (static_cast<double>(step.majorMs) / msPerPx >= labelPx) return step;
    return kRulerSteps[std::size(kRulerSteps) - 1];
}

CMediaEditControlUI::CMediaEditControlUI(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // Tracking lets the viewport receive moves with no button pressed, for hovering; one vertical
    // single step scrolls exactly one lane.
    viewport()->setMouseTracking(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(kLaneHeight);
}

CMediaEditControlUI::~CMediaEditControlUI() = default;

// The old selection pointed into the previous model, so it is dropped before the layout is
// recomputed.
void CMediaEditControlUI::setModel(EditInfo* model) {
    model_ = model;
    selected_ = nullptr;
    relayout();
}

// Both terms are kept at least 1, so toPx and toMs never divide by zero. An explicit scale ends
// fitting, and relayout waits until the control has a size.
void CMediaEditControlUI::setScale(int pxPerUnit, int msPerUnit) {
    pxPerUnit_ = std::max(1, pxPerUnit);
    msPerUnit_ = std::max(1, msPerUnit);
    fitted_ = fitPending_ = false;
    if (!size().isEmpty()) relayout();
}

// The time under anchorX is read at the old scale; after the change, the scroll puts that time
// back under anchorX. The scale is stored as ms per 1000 px, so 2.5 ms per px becomes 2500/1000.
// At the content's start, the clamp to 0 wins over the anchor.
void CMediaEditControlUI::setMsPerPx(double msPerPx, int anchorX) {
    const int64_t anchorTime = toMs(horizontalScrollBar()->value() + int64_t{anchorX});
    pxPerUnit_ = 1000;
    msPerUnit_ = static_cast<int>(std::clamp(std::llround(msPerPx * 1000), 1LL, static_cast<long long>(INT_MAX)));
    fitted_ = fitPending_ = false;
    // The range must grow before setValue, because the scroll bar clamps values to its current
    // range.
    relayout();
    horizontalScrollBar()->setValue(static_cast<int>(std::clamp<int64_t>(toPx(anchorTime) - anchorX, 0, INT_MAX)));
    emit zoomChanged();
}

void CMediaEditControlUI::zoomBy(double factor, int anchorX) {
    // The farthest zoom is kMaxMsPerPx, unless the project needs more to fit the width left after
    // the end margin. For example, a 10,000,000 ms project in a 600 px viewport allows up to
    // 10,000,000 / 500 = 20000 ms per px.
    const int width = std::max(1, viewport()->width() - kEndMarginPx);
    // Zooming out never goes past the whole project in sight.
    const double widest = std::max(kMaxMsPerPx, static_cast<double>(projectEnd()) / width);
    setMsPerPx(std::clamp(msPerPx() * factor, kMinMsPerPx, widest), anchorX);
}

void CMediaEditControlUI::zoomToFit() {
    fitted_ = true;
    // A viewport no wider than the end margin leaves nothing to fit into, so the fit stays pending
    // until resizeEvent sees a usable width.
    fitPending_ = viewport()->width() <= kEndMarginPx;
    if (!fitPending_) applyFit();
}

void CMediaEditControlUI::applyFit() {
    const int width = viewport()->width() - kEndMarginPx;
    if (width <= 0) return;
    // At least 1000 ms is spread over the width, so an empty project still gets a finite scale.
    // For example, a 60000 ms project in 700 px: width 600, 100 ms per px, stored as 100000 per
    // 1000 and rounded up by ceil.
    const double msPerPx = std::max(kMinMsPerPx, static_cast<double>(std::max(projectEnd(), 1000)) / width);
    // Rounded up, so that the end stays inside the view.
    pxPerUnit_ = 1000;
    msPerUnit_ = static_cast<int>(std::min<double>(INT_MAX, std::ceil(msPerPx * 1000)));
    relayout();
    horizontalScrollBar()->setValue(0);
    emit zoomChanged();
}

int CMediaEditControlUI::projectEnd() const {
    // The model's duration, capped at INT_MAX; 0 without a model.
    return model_ ? static_cast<int>(std::min<int64_t>(model_->duration(), INT_MAX)) : 0;
}

int CMediaEditControlUI::cursorX() const {
    return static_cast<int>(toPx(cursor_)) - horizontalScrollBar()->value();
}

// A play head already inside the viewport leaves the scroll alone. Otherwise relayout first widens
// the range to include cursor_, and the scroll then centres the play head, stopping at 0 near the
// start.
void CMediaEditControlUI::revealCursor() {
    const int x = cursorX();
    const int width = viewport()->width();
    if (x >= 0 && x < width) return;
    relayout();
    horizontalScrollBar()->setValue(std::max(0, static_cast<int>(toPx(cursor_)) - width / 2));
}

// Integer division truncates: at 30 px per 100 ms, 250 ms is 75 px, while 74 px maps back to 246
// ms. The int64 products keep a pxPerUnit of 1000 times a large time from overflowing.
int64_t CMediaEditControlUI::toPx(int64_t timeMs) const { return timeMs * pxPerUnit_ / msPerUnit_; }
int64_t CMediaEditControlUI::toMs(int64_t px) const { return px * msPerUnit_ / pxPerUnit_; }

void CMediaEditControlUI::relayout() {
    dropSelectionIfGone();
    const int64_t duration = model_ ? model_->duration() : 0;
    // Content reaches the furthest of the play head, the right mark and the model's end, plus 100
    // px of room.
    const int64_t contentWidth = toPx(std::max<int64_t>({cursor_, markEnd_, duration})) + 100;
    const int contentHeight = model_ ? static_cast<int>(model_->Lanes.size()) * kLaneHeight : 0;
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, static_cast<int>(std::clamp<int64_t>(contentWidth - view.width(), 0, INT_MAX)));
    horizontalScrollBar()->setPageStep(view.width());
    // The lanes are drawn below the ruler, so the ruler is taken off the visible height. For
    // example, 5 lanes (200 px) in a 150 px viewport show 116 px, giving a range of 0-84.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - (view.height() - kRulerHeight)));
    verticalScrollBar()->setPageStep(std::max(kLaneHeight, view.height() - kRulerHeight));
    viewport()->update();
}

void CMediaEditControlUI::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // While fitted, each resize wide enough reapplies the fit, and applyFit relayouts itself;
    // otherwise only the scroll ranges follow the new size.
    if (fitted_ && viewport()->width() > kEndMarginPx) {
        fitPending_ = false;
        applyFit();
        return;
    }
    relayout();
}

void CMediaEditControlUI::scrollContentsBy(int, int) {
    const int vertical = verticalScrollBar()->value();
    // The listener hears only vertical changes. The viewport is repainted rather than shifted by
    // dx, dy, because every rectangle is recomputed from the scroll values.
    if (vertical != lastVScroll_) {
        lastVScroll_ = vertical;
        if (listener_) listener_->onScroll(vertical);
    }
    viewport()->update();
}

void CMediaEditControlUI::setCursor(int timeMs) {
    // When both marks sit on the play head (no range), they follow it to the new time; a marked
    // range stays where it is.
    if (cursor_ == markStart_ && cursor_ == markEnd_) markStart_ = markEnd_ = timeMs;
    cursor_ = timeMs;
    viewport()->update();
}

// Each lane removes the range between the marks. The marks then collapse onto the start, and a
// play head that stood on either mark moves there. The selection is dropped because its fragment
// may be gone.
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
    // For example, with a = 1000 and b = 3000: a play head at 5000 moves to 3000, one at 2000
    // moves to 1000, and one at 1000 or before stays. The length is taken in int64, so b - a
    // cannot overflow.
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
    // Splitting can change a lane's fragments, so the selection is checked against the model
    // afterwards.
    dropSelectionIfGone();
    viewport()->update();
}

void CMediaEditControlUI::clearSelection() {
    selected_ = nullptr;
    viewport()->update();
}

// A linear search by pointer identity over every lane's fragments; it returns -1, -1 without a
// model or selection, or once the fragment is in no lane.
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
    // The lanes start below the ruler; the height is clamped at 0 when the viewport is shorter
    // than the ruler.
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

// The lane comes from y plus the vertical scroll, and the time from x plus the horizontal scroll.
// The first fragment in that lane whose span holds the time, both ends included, is taken. Each
// edge zone is kEdgeZonePx wide but never wider than the bar, and the start zone wins where they
// overlap: on a 4 px bar, every point is in the start zone.
CMediaEditControlUI::Hit CMediaEditControlUI::hitTest(const QPoint& point) const {
    Hit hit;
    const QRect lanes = lanesRect();
    if (!model_ || !lanes.contains(point)) return hit;
    const int lane = (point.y() + verticalScrollBar()->value() - lanes.top()) / kLaneHeight;
    // Points below the last lane hit nothing.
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

QFont CMediaEditControlUI::rulerFont() const {
    QFont ruler = font();
    ruler.setPixelSize(kRulerFontPx);
    return ruler;
}

QRect CMediaEditControlUI::playLabelRect() const {
    const int x = cursorX();
    // The label is the text's advance plus 8 px of padding and sits under the play handle, at y =
    // kMarkHeight.
    const int textWidth = QFontMetrics(rulerFont()).horizontalAdvance(EditorClock(cursor_)) + 8;
    // Near the right edge the time is written on the left of the line.
    const int left = x + textWidth > viewport()->width() ? x - textWidth : x;
    return QRect(left, kMarkHeight, textWidth, 15);
}
