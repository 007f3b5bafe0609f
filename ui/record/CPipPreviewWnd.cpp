/*
 * Draws the 164 by 174 sample head into the constructor's rectangle on control "v"; nothing is
 * drawn without that control.
 */
#include "ui/record/CPipPreviewWnd.h"

#include "ui/toolkit/BkImagePainter.h"

void CPipPreviewWnd::InitWindow() {
    CBaseWnd::InitWindow();
    if (QWidget* sample = FindControl<QWidget>("v"))
        BkImagePainter::Set(sample, QStringLiteral("file='main/setting/pip_head.png' source='0,0,164,174' "
                                                   "dest='%1,%2,%3,%4'")
                                        .arg(left_).arg(top_).arg(right_).arg(bottom_));
}
