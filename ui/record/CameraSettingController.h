#pragma once
// The picture-in-picture dialog's logic: corner, offsets and width of the camera picture in
// a working copy, the live camera, and a preview of the placement on a sample frame.
#include <memory>
#include <string>

#include "record/PipPlacement.h"
#include "ui/BaseController.h"

class CameraPreview;
class QAbstractButton;
class QAbstractSlider;
class QLabel;
class QLineEdit;

class CameraSettingController : public BaseController {
public:
    CameraSettingController(CBaseWnd* window, const PipPlacement& placement, std::string cameraName);
    ~CameraSettingController() override;

    void Init() override;
    bool OnClick(TNotifyUI& msg) override;
    bool OnSelectChanged(TNotifyUI& msg) override;
    bool OnValueChanged(TNotifyUI& msg) override;
    bool OnTextChanged(TNotifyUI& msg) override;

    const PipPlacement& working() const { return working_; }

private:
    void ShowWidth();
    void StepWidth(int step);

    PipPlacement working_;
    std::string cameraName_;
    QAbstractButton* cornerOptions_[4];  // by corner: left top, right top, right bottom, left bottom
    QAbstractButton* subtractBtn_;
    QAbstractButton* addBtn_;
    QAbstractButton* previewPipBtn_;
    QAbstractButton* okBtn_;
    QAbstractButton* cancelBtn_;
    QLineEdit* leftRightEdit_;
    QLineEdit* topBottomEdit_;
    QAbstractSlider* widthSlider_;
    QLabel* widthRatioLabel_;
    std::unique_ptr<CameraPreview> preview_;
};
