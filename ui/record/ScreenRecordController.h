#pragma once
// The screen recording page: whole screen or an area chosen on the screen, a camera laid
// into a corner, a microphone, the output file; the checks before a start, and the start
// itself, which hands a recorder to the main window.
#include <optional>

#include "record/PipPlacement.h"
#include "ui/AreaRect.h"
#include "ui/record/RecordPageBase.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;

class ScreenRecordController : public RecordPageBase {
public:
    explicit ScreenRecordController(CBaseWnd* window);

    void Init() override;
    bool OnClick(TNotifyUI& msg) override;
    bool OnSelectChanged(TNotifyUI& msg) override;

    const std::optional<AreaRect>& area() const { return area_; }
    const PipPlacement& pip() const { return pip_; }

private:
    void SelectArea();
    // The page opens on the area mode and the area of the last recording it started.
    void RestoreArea();
    void RememberArea() const;
    void EditPip();
    void Start();
    void Close();
    std::string CameraDeviceName() const;

    QAbstractButton* fullScreenOption_;
    QAbstractButton* partScreenOption_;
    QLineEdit* widthEdit_;
    QLineEdit* heightEdit_;
    QComboBox* videoCombo_;
    QAbstractButton* settingCameraBtn_;
    QAbstractButton* closeBtn_;
    std::optional<AreaRect> area_;  // the chosen area while "partScreenOption" is selected
    PipPlacement pip_;              // the page's copy of the picture-in-picture setting
    bool selecting_ = false;        // the area selection runs
};
