#include "ui/settings/CCaptionPreviewWnd.h"

#include "ui/toolkit/BkImagePainter.h"

// The sample frame's picture is replaced by the logo.
void CCaptionPreviewWnd::InitWindow() {
    CPipPreviewWnd::InitWindow();
    if (QWidget* sample = FindControl<QWidget>("v"))
        BkImagePainter::Set(sample, QStringLiteral("file='%1' dest='%2,%3,%4,%5'")
                                        .arg(logoPath_).arg(left_).arg(top_).arg(right_).arg(bottom_));
}
