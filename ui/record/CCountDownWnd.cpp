/*
 * Counts down on a one-second timer, swapping the background picture for each number. After the
 * last count the window closes with result 1, and its key is broadcast once the window is gone.
 */
#include "ui/record/CCountDownWnd.h"

#include "core/BroadcastCenter.h"
#include "ui/toolkit/BkImagePainter.h"

namespace {
constexpr int kTickTimer = 1;
}

void CCountDownWnd::InitWindow() {
    CBaseWnd::InitWindow();
    setAttribute(Qt::WA_ShowWithoutActivating);
    SetTopmost(true);
    SetTimer(kTickTimer, 1000);
}

void CCountDownWnd::OnTimer(int timerId) {
    if (timerId != kTickTimer) return;
    // Post-decrement: from 3 the ticks show 2, then 1, and the third tick, reading 1, closes.
    if (counter_-- == 1) {
        KillTimer(kTickTimer);
        Close(1);
        BroadcastCenter::instance().SendWhenGone(this, key_);
        return;
    }
    BkImagePainter::Set(SkinRoot(),
                        QStringLiteral("file='main/record/count_down%1.png'").arg(counter_));
}
