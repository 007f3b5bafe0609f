/*
 * Runs the head and tail clips page, showing four head and four tail slots held in a HeadTailSlots
 * copy of the stored setting. Clicks reach OnClick. A slot button is handed to
 * HeadTailSlots::click with the video chooser. A delete button asks for confirmation and then
 * clears the slot. The save button writes the slots back to DataStore and reports the result. The
 * broadcast receiver rereads everything on HeadTailSettingChanged and redraws a single slot on
 * HeadSlotChanged or TailSlotChanged.
 */
#include "ui/settings/HeadTailSettingController.h"

#include <QAbstractButton>

#include "store/DataStore.h"
#include "ui/FileDialogs.h"
#include "ui/toolkit/MessageBox.h"

namespace {

const QRect kDeleteRect(138, 0, 15, 15);  // the mark's dest '138,0,153,15'
// The backslashes are turned into '/' by ResolveImagePath, so the skin path still resolves.
const char kEmptyImage[] = "file='main\\setting\\add_head_tail.png'";
// Draws the 34x16 default mark in the slot's top-left corner.
const char kDefaultMark[] = "file='main\\setting\\default.png' source='0,0,34,16' dest='0,0,34,16'";
// The settings page words the missing default clip as a question.
const HeadTailSlots::Texts kPageTexts = {"该片头文件丢失，无法设置为默认片头？",
                                         "该片尾文件丢失，无法设置为默认片尾？"};

// Head slots are always visited before tail slots in every loop over both kinds.
constexpr ClipKind kKinds[] = {ClipKind::Head, ClipKind::Tail};

}  // namespace

HeadTailSettingController::HeadTailSettingController(CBaseWnd* window)
    : BaseController(window),
      slots_(DataStore::instance().headTailSetting()),
      chooseVideo_([window] { return ChooseFile(window, kVideoFileFilter); }),
      headViews_{SlotView(TakeControl<QAbstractButton>("head1Btn"), kDeleteRect),
                 SlotView(TakeControl<QAbstractButton>("head2Btn"), kDeleteRect),
                 SlotView(TakeControl<QAbstractButton>("head3Btn"), kDeleteRect),
                 SlotView(TakeControl<QAbstractButton>("head4Btn"), kDeleteRect)},
      tailViews_{SlotView(TakeControl<QAbstractButton>("tail1Btn"), kDeleteRect),
                 SlotView(TakeControl<QAbstractButton>("tail2Btn"), kDeleteRect),
                 SlotView(TakeControl<QAbstractButton>("tail3Btn"), kDeleteRect),
                 SlotView(TakeControl<QAbstractButton>("tail4Btn"), kDeleteRect)},
      saveBtn_(TakeControl<QAbstractButton>("saveHeadTailSettingBtn")),
      receiver_({HeadTailSettingChanged, HeadSlotChanged, TailSlotChanged},
                [this](BroadcastFilter key, void* object) {
                    // A whole-setting change rereads the store and redraws all eight slots.
                    if (key == HeadTailSettingChanged) {
                        reload();
                        return;
                    }
                    // The slot index travels in the broadcast's object pointer as an integer.
                    // Values outside 0..kSlotCount-1, such as -1, are ignored so views(kind)[slot]
                    // never goes out of bounds.
                    const int slot = int(reinterpret_cast<intptr_t>(object));
                    if (slot >= 0 && slot < HeadTailSetting::kSlotCount)
                        showSlot(key == HeadSlotChanged ? ClipKind::Head : ClipKind::Tail, slot);
                }) {
    // Each delete button is tagged and attached to the window so that its clicks reach OnClick
    // like a skin control's.
    for (ClipKind kind : kKinds)
        for (const SlotView& view : views(kind)) {
            Tag(view.deleteButton());
            window->AttachControls(view.deleteButton());  // made after the skin's controls
        }
    // Runs last, after every view exists, because showSlot indexes the views.
    reload();
}

void HeadTailSettingController::reload() {
    slots_.reload(DataStore::instance().headTailSetting());
    showSlots();
}

void HeadTailSettingController::showSlot(ClipKind kind, int slot) {
    // Only a slot with a stored path gets a visible delete button.
    const bool filled = !slots_.path(kind, slot).empty();
    // Only the kind's default slot gets the mark; an empty mark string draws nothing.
    views(kind)[size_t(slot)].show(slots_.slotImage(kind, slot, QString::fromLatin1(kEmptyImage)),
                                   slots_.defaultSlot(kind) == slot ? QString::fromLatin1(kDefaultMark)
                                                                    : QString(),
                                   filled);
}

void HeadTailSettingController::showSlots() {
    for (ClipKind kind : kKinds)
        for (int slot = 0; slot < HeadTailSetting::kSlotCount; ++slot) showSlot(kind, slot);
}

bool HeadTailSettingController::OnClick(TNotifyUI& msg) {
    QWidget* sender = msg.pSender;
    if (!sender) return false;
    if (sender == saveBtn_) {
        save();
        return false;
    }
    // Every view is compared with the sender; the delete button is a separate child widget, so a
    // click matches at most one branch.
    for (ClipKind kind : kKinds) {
        for (int slot = 0; slot < HeadTailSetting::kSlotCount; ++slot) {
            const SlotView& view = views(kind)[size_t(slot)];
            if (sender == view.deleteButton()) {
                deleteSlot(kind, slot);
            } else if (sender == view.button()) {
                // The page texts are the questions used when a default clip's file is missing.
                slots_.click(kind, slot, window(), chooseVideo_, kPageTexts);
                showSlots();  // a new default moves the mark off the old one
            }
        }
    }
    return false;
}

void HeadTailSettingController::deleteSlot(ClipKind kind, int slot) {
    const QString question = kind == ClipKind::Head ? QStringLiteral("是否删除该片头")
                                                    : QStringLiteral("是否删除该片尾");
    // Any answer other than Yes, including closing the box, leaves the slot as it is.
    if (ShowMessage(window(), question, QStringLiteral("Quillcast"), MessageButtons::YesNo) != kMessageYes)
        return;
    slots_.clear(kind, slot);
    showSlot(kind, slot);
}

void HeadTailSettingController::save() {
    // The message follows saveTo's result, so a failed write is reported as a failure.
    const bool saved = slots_.saveTo(DataStore::instance().headTailSetting());
    ShowMessage(window(), saved ? QStringLiteral("保存片头片尾设置成功") : QStringLiteral("片头片尾设置保存失败"),
                QStringLiteral("Quillcast"));
}
