// The timeline's painting: ruler, fragment bars, cut marks and play head.
#include <qdrawutil.h>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/EditorClock.h"
#include "ui/toolkit/ImageDescription.h"

namespace {

// Bars reaching far out of view are cut this far beyond it. Their cut ends and corners then fall
// outside the visible area and bar coordinates stay in int range.
constexpr int kBarOverhangPx = 100;  // bars are clipped this far outside the view
constexpr int kLabelGapPx = 14;      // between two ruler labels

// Parses the description on every call; it is used for the three handle images.
void PaintImage(QPainter& painter, const QString& description, const QRect& area) {
    PaintImageDescription(painter, area, ParseImageDescription(description));
}

// A fragment bar's image, read once: thousands of bars are drawn per paint.
struct BarImage {
    QPixmap pixmap;
    QMargins corner;
};

const BarImage& BarImageFor(bool selected) {
    // Both images are loaded once on first use from FragmentImage with width 12; index 1 is the
    // selected bar.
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
    // If the image did not load, no bar is drawn.
    if (image.pixmap.isNull()) return;
    // qDrawBorderPixmap keeps the corner margins unscaled and stretches the middle.
    if (bar.width() >= CMediaEditControlUI::kCornerMinWidthPx)
        qDrawBorderPixmap(&painter, bar, image.corner, image.pixmap, image.pixmap.rect(), image.corner);
    else
        painter.drawPixmap(bar, image.pixmap);
}

}  // namespace

QString CMediaEditControlUI::FragmentImage(bool selected, int widthPx) {
    const QString file = selected ? QStringLiteral("edit\\select_fragment.png") : QStringLiteral("edit\\unselect_fragment.png");
    // Below kCornerMinWidthPx no corner is given, so the whole image stretches, matching
    // PaintBar's choice.
    return widthPx >= kCornerMinWidthPx ? QStringLiteral("file='%1' corner='6,6,6,6'").arg(file)
                                        : QStringLiteral("file='%1'").arg(file);
}

void CMediaEditControlUI::paintEvent(QPaintEvent*) {
    // The selection is checked before any layer uses it.
    dropSelectionIfGone();
    QPainter painter(viewport());
    // Layers are drawn back to front, so the play head ends up on top.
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
    painter.setFont(rulerFont());
    const QFontMetrics metrics = painter.fontMetrics();
    // Labels with milliseconds are wider: pick the step with the label it would carry.
    RulerStep step = RulerStepFor(msPerPx(), metrics.horizontalAdvance(QStringLiteral("0:00:00")) + kLabelGapPx);
    if (step.majorMs % 1000 != 0)
        step = RulerStepFor(msPerPx(), metrics.horizontalAdvance(QStringLiteral("0:00:00.000")) + kLabelGapPx);
    // Example: majorMs 10000 with minorCount 5 puts a tick every 2000 ms.
    const int64_t minor = step.majorMs / step.minorCount;
    const QRect playLabel = playLabelRect();
    rulerLabels_.clear();
    // The first tick is the scroll position rounded down to a major multiple, so it may lie left
    // of the view. Example: 12345 ms with majorMs 5000 starts at 10000.
    const int64_t firstTime = std::max<int64_t>(0, toMs(std::max(0, hpos)) / step.majorMs * step.majorMs);
    for (int64_t t = firstTime;; t += minor) {
        const int64_t x = toPx(t) - hpos;
        if (x > width) break;
        const bool major = t % step.majorMs == 0;
        // Half ticks appear only when minorCount is even. Tick lengths are 12 for major, 9 for
        // half and 3 for the others.
        const bool half = !major && step.minorCount % 2 == 0 && t % (step.majorMs / 2) == 0;
        const int length = major ? 12 : half ? 9 : 3;
        painter.drawLine(QPointF(static_cast<double>(x), 0), QPointF(static_cast<double>(x), length));
        if (!major) continue;
        const QString label = RulerLabel(t, step.majorMs);
        const QRect box(static_cast<int>(x) + 2, 14, metrics.horizontalAdvance(label) + 2, 16);
        // rulerLabels_ keeps only the boxes actually drawn.
        if (box.intersects(playLabel) || box.right() > width) continue;  // the play head's time has the place
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, label);
        rulerLabels_.push_back(box);
    }
    painter.setPen(separatorColor_);
    painter.drawLine(0, kRulerHeight - 1, width, kRulerHeight - 1);
}

void CMediaEditControlUI::paintLanes(QPainter& painter) {
    if (!model_) return;
    const QRect lanes = lanesRect();
    painter.save();
    painter.setClipRect(lanes);
    const int hpos = horizontalScrollBar()->value();
    const int vpos = verticalScrollBar()->value();
    // Lanes above the view are skipped, and the loop stops at the first lane starting below it.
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
            // Fragments ending left of the view are skipped. The loop stops at the first fragment
            // starting right of the view, so fragments after it in the list are not drawn.
            if (end < 0) continue;
            if (start > lanes.width()) break;
            const int left = static_cast<int>(std::max<int64_t>(start, -kBarOverhangPx));
            const int right = static_cast<int>(std::min<int64_t>(end, lanes.width() + kBarOverhangPx));
            // Bars are inset 4 px at top and bottom and are at least 1 px wide.
            const QRect bar(left, top + 4, std::max(1, right - left), kLaneHeight - 8);
            const bool isSelected = fragment.get() == selected_;
            PaintBar(painter, bar, isSelected);
            if (bar.width() > 40) {
                painter.setPen(QColor(0xE0, 0xE0, 0xE0));
                // Names are drawn only on bars wider than 40 px. When a bar's left edge is off
                // screen (left negative), the text starts 8 px into the view. The name shown is
                // the part of the path after its last '/'.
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
    // The cut area is shaded only when the end mark lies right of the start mark.
    if (right > left) painter.fillRect(QRect(left, lanes.top(), right - left, lanes.height()), cutAreaColor_);
    PaintImage(painter, cutLeftImage_, cutLeftRect());
    PaintImage(painter, cutRightImage_, cutRightRect());
}

void CMediaEditControlUI::paintPlayHead(QPainter& painter) {
    const QRect handle = playRect();
    PaintImage(painter, playImage_, handle);
    const int x = cursorX();
    const QRect box = playLabelRect();
    // The box is filled first so ticks beneath the play head's time are covered; paintRuler
    // already leaves this box free of labels.
    painter.fillRect(box, bkColor_);
    painter.setPen(scaleColor_);
    painter.setFont(rulerFont());
    painter.drawText(box.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, EditorClock(cursor_));
    painter.setPen(playLineColor_);
    const QRect lanes = lanesRect();
    painter.drawLine(x, lanes.top(), x, lanes.bottom());
}
