#pragma once
// Choosing the screen area to record ("screen_select.xml"): a full-screen, top-most window
// over a still picture of the screen taken when it opens, dimmed outside the rectangle
// (X desktops without a compositor cannot show through a transparent window), with
// handles to drag and the numbers in a panel below it (CScreenSelectTipWnd).
#include <QPixmap>
#include <memory>
#include <optional>

#include "record/AreaSelection.h"
#include "ui/AreaRect.h"
#include "ui/CBaseWnd.h"

class CScreenSelectTipWnd;

class CScreenSelectWnd : public CBaseWnd {
    Q_OBJECT
public:
    // The area starts at (x, y) with that size, on the primary screen.
    CScreenSelectWnd(int x, int y, int width, int height);
    ~CScreenSelectWnd() override;

    // Runs a selection modally; the chosen area made even, or nothing when cancelled.
    static std::optional<AreaRect> Select(int x, int y, int width, int height);

    QString GetSkinFile() const override { return QStringLiteral("screen_select.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CScreenSelectWnd"); }
    bool CanShowHide(bool show) override { Q_UNUSED(show); return false; }

    const SelectionRect& area() const { return area_; }
    CScreenSelectTipWnd* tip() const { return tip_.get(); }
    // From the tool window: numbers typed (applied only when they fit), OK or cancel.
    void ApplyTyped(int x, int y, int width, int height);
    void Finish(bool accepted);
    // The result: null when cancelled, else the area made even.
    std::optional<AreaRect> Result() const;

protected:
    void InitWindow() override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Enter or a double click inside the area confirms; Esc cancels.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Layout();
    int EdgesAt(const QPoint& point) const;
    void UpdateCursor(int edges);

    SelectionRect area_;
    int dragEdges_ = 0;  // the edges that follow the mouse while dragging, 0 when not
    QPoint last_;        // the mouse position at the last drag step
    int screenWidth_;
    int screenHeight_;
    bool accepted_ = false;
    QPixmap screenPicture_;  // the screen as it was when the window opened
    std::unique_ptr<CScreenSelectTipWnd> tip_;
};
