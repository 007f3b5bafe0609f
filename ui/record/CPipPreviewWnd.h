#pragma once
// Where the camera picture would go ("pip_preview.xml"): a sample head picture placed on
// an 853 by 480 frame at the rectangle given.
#include "ui/CBaseWnd.h"

class CPipPreviewWnd : public CBaseWnd {
    Q_OBJECT
public:
    CPipPreviewWnd(int left, int top, int right, int bottom)
        : left_(left), top_(top), right_(right), bottom_(bottom) {}

    QString GetSkinFile() const override { return QStringLiteral("pip_preview.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CPipPreviewWnd"); }

protected:
    void InitWindow() override;

private:
    int left_, top_, right_, bottom_;
};
