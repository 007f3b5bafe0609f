#pragma once
// The logo settings page: the five logo slots (CaptionSlots, shared with the editor's logo
// pane) with a delete mark on each filled slot, the edited slot's placement, a preview of
// it on a sample frame, and saving. Reloads when the logo settings change elsewhere.
#include <array>
#include <optional>
#include <string>

#include "store/CaptionSetting.h"
#include "ui/BaseController.h"
#include "ui/UiBroadcastReceiver.h"
#include "ui/editor/CaptionSlots.h"
#include "ui/settings/SlotView.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSlider;

class CaptionSettingController : public BaseController {
public:
    explicit CaptionSettingController(CBaseWnd* window);
    bool OnClick(TNotifyUI& msg) override;
    bool OnSelectChanged(TNotifyUI& msg) override;
    bool OnValueChanged(TNotifyUI& msg) override;
    bool OnTextChanged(TNotifyUI& msg) override;

    // What a click on an empty slot stores; the file dialog by default.
    void setPictureChooser(CaptionSlots::PictureChooser chooser) { choosePicture_ = std::move(chooser); }
    const CaptionSlots& captionSlots() const { return slots_; }

private:
    void reload();
    void showSlots();
    // The edited slot's placement into the controls (without storing it back).
    void showEdited();
    void clickSlot(int slot);
    void deleteSlot(int slot);
    void setWidthRatio(int percent);
    void preview();
    void save();

    CaptionSlots slots_;
    CaptionSlots::PictureChooser choosePicture_;
    std::array<SlotView, CaptionSetting::kSlotCount> slotViews_;
    std::array<QAbstractButton*, CaptionSetting::kSlotCount> pointOptions_;
    std::array<QAbstractButton*, 4> cornerOptions_;  // corner types 0-3
    QLineEdit* leftRightPaddingEdit_;
    QLineEdit* topBottomPaddingEdit_;
    QAbstractButton* subtractBtn_;
    QSlider* widthSlider_;
    QAbstractButton* addBtn_;
    QLabel* widthRatioLabel_;
    QAbstractButton* previewBtn_;
    QAbstractButton* saveBtn_;
    bool showing_ = false;  // controls are being filled: their changes are not the user's
    UiBroadcastReceiver receiver_;
};
