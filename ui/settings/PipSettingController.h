#pragma once
// The picture-in-picture page: where the camera picture goes in a screen recording (corner,
// two paddings, width ratio), a preview of the placement, and saving.
#include <array>

#include "ui/BaseController.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSlider;

class PipSettingController : public BaseController {
public:
    explicit PipSettingController(CBaseWnd* window);
    bool OnClick(TNotifyUI& msg) override;
    bool OnValueChanged(TNotifyUI& msg) override;

    // Puts the stored placement into the controls.
    void load();

private:
    int checkedCorner() const;
    void showRatio();
    void preview();
    void save();

    std::array<QAbstractButton*, 4> cornerOptions_;  // corner types 0-3
    QLineEdit* leftRightPaddingEdit_;
    QLineEdit* topBottomPaddingEdit_;
    QAbstractButton* subtractBtn_;
    QSlider* widthSlider_;
    QAbstractButton* addBtn_;
    QLabel* widthRatioLabel_;
    QAbstractButton* previewBtn_;
    QAbstractButton* saveBtn_;
};
