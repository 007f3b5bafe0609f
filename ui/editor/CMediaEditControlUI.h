#pragma once
// The multi-lane timeline: a ruler with the play head and two cut marks on top, one row per
// lane below, every fragment a rounded bar at its lane time. Drags on the ruler move the play
// head and the marks; drags on a fragment move it or resize it at either edge (never over
// its neighbours; with Shift held, trimming the start pulls the rest of the lane along). The
// control edits the live timeline in place and reports finished gestures by broadcast:
// TimelineMoved for the play head and marks, TimelineEdited for fragments; while the play
// head is dragged it reports each position (cursorScrubbed) so the preview can follow.
// The wheel scrolls the lanes, Shift+wheel the time, Ctrl+wheel zooms around the pointer.
// UI thread only.
// Defined in three files: CMediaEditControlUI.cpp (scale, layout, play head and marks, the
// model's edits, hit tests), CMediaEditControlPainting.cpp and CMediaEditControlGestures.cpp
// (mouse, wheel, tooltips).
#include <QAbstractScrollArea>
#include <QString>
#include <memory>
#include <vector>

#include "store/EditInfo.h"

class ScrollListener;

class CMediaEditControlUI : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString scalecolor READ scaleColorText WRITE setScaleColor)
    Q_PROPERTY(QString playlinecolor READ playLineColorText WRITE setPlayLineColor)
    Q_PROPERTY(QString cutareacolor READ cutAreaColorText WRITE setCutAreaColor)
    Q_PROPERTY(QString cutleftimage MEMBER cutLeftImage_)
    Q_PROPERTY(QString cutrightimage MEMBER cutRightImage_)
    Q_PROPERTY(QString playimage MEMBER playImage_)
    Q_PROPERTY(QString bkcolor READ bkColorText WRITE setBkColor)
public:
    static constexpr int kRulerHeight = 34;
    static constexpr int kLaneHeight = 40;
    static constexpr int kEdgeZonePx = 6;
    static constexpr int kCornerMinWidthPx = 12;  // narrower bars are drawn without corners
    static constexpr int kEndMarginPx = 100;      // room after the project's end
    static constexpr double kMinMsPerPx = 1.0;    // the closest zoom
    static constexpr double kMaxMsPerPx = 7000;   // the farthest zoom, unless fitting needs more

    // What a drag does.
    enum DragMode {
        kNone = 0,         // hovering
        kPlayHead = 1,     // moving the play head
        kCutLeft = 2,      // moving the left cut mark
        kCutRight = 3,     // moving the right cut mark
        kMove = 4,         // moving the selected fragment
        kResizeStart = 5,  // resizing the selected fragment at its start
        kResizeEnd = 6,    // resizing the selected fragment at its end
    };

    // The scale for a zoom slider value (1-100): pixels per msPerUnit.
    struct Scale {
        int pxPerUnit;
        int msPerUnit;
    };
    static Scale ZoomScale(int sliderValue);
    // The image of a fragment bar of that width.
    static QString FragmentImage(bool selected, int widthPx);

    // A ruler step: a labelled tick every majorMs, minorCount ticks per step.
    struct RulerStep {
        int64_t majorMs;
        int minorCount;
    };
    // The smallest round step whose labels stand labelPx apart or more at that scale.
    static RulerStep RulerStepFor(double msPerPx, int labelPx);

    explicit CMediaEditControlUI(QWidget* parent = nullptr);
    ~CMediaEditControlUI() override;

    void setModel(EditInfo* model);
    void setScale(int pxPerUnit, int msPerUnit);
    double msPerPx() const { return static_cast<double>(msPerUnit_) / pxPerUnit_; }
    // Sets the scale, keeping the time under anchorX (viewport pixels) where it is.
    void setMsPerPx(double msPerPx, int anchorX);
    // factor > 1 zooms out.
    void zoomBy(double factor, int anchorX);
    // The whole project fills the width; again at every resize until the user zooms. Waits
    // for the control's first real size.
    void zoomToFit();
    bool isFitted() const { return fitted_; }
    // The play head's x in the viewport (may lie outside it).
    int cursorX() const;
    // Scrolls so that the play head is in sight.
    void revealCursor();
    void setScrollListener(ScrollListener* listener) { listener_ = listener; }
    // Recomputes the content size and the scroll bars after the model changed.
    void relayout();

    // Moves the play head; with no range marked the marks move along.
    void setCursor(int timeMs);
    // Whether a range is marked (the marks stand apart).
    bool hasMarkedRange() const { return markEnd_ > markStart_; }
    // The lane of the selected fragment, or -1.
    int selectedLane() const { return locateSelected().first; }
    int cursor() const { return cursor_; }
    int markStart() const { return markStart_; }
    int markEnd() const { return markEnd_; }
    // Cuts the marked range out of every lane; with no range, cuts the fragments under the
    // play head in two.
    void cutMarked();
    // After [a, b) was taken out and closed up: the play head and marks move with the
    // material (inside the range: to a), the range is unmarked, the selection dropped.
    void closeRange(int a, int b);
    // Cuts every lane's fragment under the play head in two.
    void splitAtCursor();
    EditFragment* selected() const { return selected_; }
    void clearSelection();
    DragMode dragMode() const { return dragMode_; }

    // Pixel offset of a time from the content's left edge, and back.
    int64_t toPx(int64_t timeMs) const;
    int64_t toMs(int64_t px) const;
    int pxPerUnit() const { return pxPerUnit_; }
    int msPerUnit() const { return msPerUnit_; }
    // The lanes' area and the handles, in viewport coordinates (as last painted).
    QRect lanesRect() const;
    QRect playRect() const;
    QRect cutLeftRect() const;
    QRect cutRightRect() const;
    // Where the play head's time is written.
    QRect playLabelRect() const;
    // The ruler labels painted last, in viewport coordinates (tests check their spacing).
    const std::vector<QRect>& rulerLabelRects() const { return rulerLabels_; }
    // The tooltip text of a fragment.
    static QString TooltipText(const EditFragment& fragment);

signals:
    // The scale changed by the wheel, a key or fitting (the controller moves its slider).
    void zoomChanged();
    // The play head follows the pointer (a drag of it or along the ruler).
    void cursorScrubbed(int timeMs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Hit {
        int lane = -1;
        int index = -1;
        EditFragment* fragment = nullptr;
        bool startZone = false;
        bool endZone = false;
    };
    Hit hitTest(const QPoint& point) const;
    void paintRuler(class QPainter& painter);
    void paintLanes(QPainter& painter);
    void paintMarks(QPainter& painter);
    void paintPlayHead(QPainter& painter);
    void dragTo(const QPoint& point);
    void moveSelected(int m);
    void resizeSelectedStart(int m);
    void resizeSelectedEnd(int m);
    void scrollForOvershoot(const QPoint& point);
    void showTooltip(const EditFragment* fragment, const QPoint& globalPos);
    void hideTooltip();
    // The selected fragment's lane and index, or -1.
    std::pair<int, int> locateSelected() const;
    void dropSelectionIfGone();
    void applyFit();
    int projectEnd() const;
    // The ruler's and the play head's time font.
    QFont rulerFont() const;

    QString scaleColorText() const { return scaleColor_.name(QColor::HexArgb); }
    QString playLineColorText() const { return playLineColor_.name(QColor::HexArgb); }
    QString cutAreaColorText() const { return cutAreaColor_.name(QColor::HexArgb); }
    QString bkColorText() const { return bkColor_.name(QColor::HexArgb); }
    void setBkColor(const QString& text) { bkColor_ = QColor(text); }
    void setScaleColor(const QString& text) { scaleColor_ = QColor(text); }
    void setPlayLineColor(const QString& text) { playLineColor_ = QColor(text); }
    void setCutAreaColor(const QString& text) { cutAreaColor_ = QColor(text); }

    EditInfo* model_ = nullptr;
    int pxPerUnit_ = 30;
    int msPerUnit_ = 100;
    QString cutLeftImage_ = QStringLiteral("file='edit\\cut_left.png'");
    QString cutRightImage_ = QStringLiteral("file='edit\\cut_right.png'");
    QString playImage_ = QStringLiteral("file='edit\\play_pos.png'");
    QColor scaleColor_{0xE0, 0xE0, 0xE0};
    QColor playLineColor_{0x8A, 0x8A, 0x8A};
    QColor cutAreaColor_{0x21, 0x54, 0x87, 0x80};
    QColor separatorColor_{0x17, 0x1E, 0x28};
    QColor bkColor_{0x1E, 0x26, 0x30};
    int cursor_ = 0;
    int markStart_ = 0;
    int markEnd_ = 0;
    EditFragment* selected_ = nullptr;
    std::unique_ptr<EditFragment> tooltipFragment_;
    ScrollListener* listener_ = nullptr;
    DragMode dragMode_ = kNone;
    int downX_ = 0;
    int dragStartValue_ = 0;
    bool marksTogether_ = false;  // no range was marked when the drag started
    int lastVScroll_ = 0;
    int dragStartDuration_ = 0;   // the selected fragment's Duration when its drag began
    bool rippleDrag_ = false;     // Shift was held when a start-edge drag began
    bool fitted_ = false;         // the scale follows the width (zoomToFit), until the user zooms
    bool fitPending_ = false;     // zoomToFit waits for a real size
    std::vector<QRect> rulerLabels_;
};
