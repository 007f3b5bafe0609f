#pragma once
// The editor's logo pane: the five logo slots (CaptionSlots) with their placement controls,
// a save button for the logo settings and a button that sets the selected logo on the
// project (SetCaption) or, with none selected, offers to remove the project's logo, and one
// that removes it at once. Placement edits are reported as they happen, so the preview can
// show them. UI thread only.
#include <functional>

#include "ui/BaseController.h"
#include "ui/editor/CaptionSlots.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSlider;

class CaptionResourceController : public BaseController {
public:
    explicit CaptionResourceController(CBaseWnd* window);

    void Init() override;
    bool OnClick(TNotifyUI& msg) override;
    bool OnSelectChanged(TNotifyUI& msg) override;
    bool OnValueChanged(TNotifyUI& msg) override;
    bool OnTextChanged(TNotifyUI& msg) override;

    void setPictureChooser(CaptionSlots::PictureChooser chooser) { choosePicture_ = std::move(chooser); }
    CaptionSlots& captionSlots() { return slots_; }
    // Called with the edited slot after each change of its position, paddings or width.
    void setEditedHandler(std::function<void(const CaptionItem&)> handler) { onEdited_ = std::move(handler); }

private:
    void refreshSlots();
    void showEdited();
    void setWidthRatio(int percent);
    void reportEdited();

    CaptionSlots slots_;
    CaptionSlots::PictureChooser choosePicture_;
    QAbstractButton* slotButtons_[CaptionSetting::kSlotCount] = {};
    QAbstractButton* slotOptions_[CaptionSetting::kSlotCount] = {};
    QAbstractButton* corners_[4] = {};
    QLineEdit* leftRight_ = nullptr;
    QLineEdit* topBottom_ = nullptr;
    QSlider* widthSlider_ = nullptr;
    QLabel* widthLabel_ = nullptr;
    std::function<void(const CaptionItem&)> onEdited_;
    bool showing_ = false;  // the controls are being filled from the slot, not by the user
};
