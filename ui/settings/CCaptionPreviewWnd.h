#pragma once
// Where a logo would go: the logo picture placed on the 853 by 480 sample frame of the
// picture-in-picture preview, at the rectangle given.
#include <QString>

#include "ui/record/CPipPreviewWnd.h"

class CCaptionPreviewWnd : public CPipPreviewWnd {
    Q_OBJECT
public:
    CCaptionPreviewWnd(const QString& logoPath, int left, int top, int right, int bottom)
        : CPipPreviewWnd(left, top, right, bottom),
          logoPath_(logoPath), left_(left), top_(top), right_(right), bottom_(bottom) {}

protected:
    void InitWindow() override;

private:
    QString logoPath_;
    int left_, top_, right_, bottom_;
};
