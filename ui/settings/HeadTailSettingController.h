#pragma once
// The head and tail clips page: four head and four tail slots (HeadTailSlots, shared with
// the editor's head/tail pane) with the default mark and a delete mark on each filled slot,
// and saving. Reloads when the settings change elsewhere, and redraws a slot when its
// thumbnail has been made.
#include <array>

#include "store/HeadTailSetting.h"
#include "ui/BaseController.h"
#include "ui/UiBroadcastReceiver.h"
#include "ui/editor/HeadTailSlots.h"
#include "ui/settings/SlotView.h"

class QAbstractButton;

class HeadTailSettingController : public BaseController {
public:
    explicit HeadTailSettingController(CBaseWnd* window);
    bool OnClick(TNotifyUI& msg) override;

    // What a click on an empty slot stores; the file dialog by default.
    void setVideoChooser(HeadTailSlots::VideoChooser chooser) { chooseVideo_ = std::move(chooser); }
    const HeadTailSlots& clipSlots() const { return slots_; }

private:
    void reload();
    void showSlot(ClipKind kind, int slot);
    void showSlots();
    void deleteSlot(ClipKind kind, int slot);
    void save();
    std::array<SlotView, HeadTailSetting::kSlotCount>& views(ClipKind kind) {
        return kind == ClipKind::Head ? headViews_ : tailViews_;
    }

    HeadTailSlots slots_;
    HeadTailSlots::VideoChooser chooseVideo_;
    std::array<SlotView, HeadTailSetting::kSlotCount> headViews_;
    std::array<SlotView, HeadTailSetting::kSlotCount> tailViews_;
    QAbstractButton* saveBtn_;
    UiBroadcastReceiver receiver_;
};
