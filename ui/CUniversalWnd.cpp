/*
 * After the base window is built, reads the frame width from the skin root; when it is positive,
 * the window becomes non-activating, unfocusable and transparent for input, and it is masked to a
 * border ring that is recomputed on each resize.
 */
#include "ui/CUniversalWnd.h"

#include <QRegion>
#include <QVariant>

CUniversalWnd::CUniversalWnd(QString skinFile, QString className, bool topmost)
    : skinFile_(std::move(skinFile)), className_(std::move(className)), topmost_(topmost) {}

void CUniversalWnd::InitWindow() {
    CBaseWnd::InitWindow();
    // A missing property converts to 0, which leaves an ordinary window.
    if (SkinRoot()) frameWidth_ = SkinRoot()->property("frameonly").toInt();
    if (frameWidth_ > 0) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        setWindowFlag(Qt::WindowTransparentForInput);
    }
    if (topmost_) SetTopmost(true);
    UpdateFrameMask();
}

void CUniversalWnd::resizeEvent(QResizeEvent* event) {
    CBaseWnd::resizeEvent(event);
    UpdateFrameMask();
}

void CUniversalWnd::UpdateFrameMask() {
    if (frameWidth_ <= 0) return;
    const QRect outer = rect();
    // A 400×300 window with width 3 gives an inner rectangle at (3, 3) of 394×294, so the mask
    // keeps a ring 3 pixels wide.
    const QRect inner = outer.adjusted(frameWidth_, frameWidth_, -frameWidth_, -frameWidth_);
    setMask(QRegion(outer).subtracted(QRegion(inner)));
}
