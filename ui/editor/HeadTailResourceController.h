#pragma once
// The editor's head/tail pane: four head and four tail clip slots (HeadTailSlots), a save
// button for the head/tail settings and a button that inserts the default head and tail
// into the project (InsertHead, InsertTail). Redraws a slot when its thumbnail is ready.
// UI thread only.
#include "core/BroadcastReceiver.h"
#include "ui/BaseController.h"
#include "ui/editor/HeadTailSlots.h"

class QAbstractButton;

class HeadTailResourceController : public BaseController, public BroadcastReceiver {
public:
    explicit HeadTailResourceController(CBaseWnd* window);
    ~HeadTailResourceController() override;

    void Init() override;
    bool OnClick(TNotifyUI& msg) override;
    void OnReceive(BroadcastFilter key, void* object) override;

    void setVideoChooser(HeadTailSlots::VideoChooser chooser) { chooseVideo_ = std::move(chooser); }
    HeadTailSlots& clipSlots() { return slots_; }
    void refreshSlot(ClipKind kind, int slot);

private:
    QAbstractButton*& button(ClipKind kind, int slot) {
        return kind == ClipKind::Head ? heads_[slot] : tails_[slot];
    }

    HeadTailSlots slots_;
    HeadTailSlots::VideoChooser chooseVideo_;
    QAbstractButton* heads_[HeadTailSetting::kSlotCount] = {};
    QAbstractButton* tails_[HeadTailSetting::kSlotCount] = {};
};
