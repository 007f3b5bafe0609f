/*
 * Drives the editor's head/tail pane on top of a HeadTailSlots working copy. Init claims the head
 * and tail slot buttons and the save and insert buttons, registers for the per-slot thumbnail
 * broadcasts and draws every slot once. A click on a slot button goes to the working copy, and
 * then every slot of that kind is redrawn. Save writes the copy back into the data store's
 * settings and broadcasts HeadTailSettingChanged. OnReceive redraws the single slot a finished
 * thumbnail names.
 */
#include "ui/editor/HeadTailResourceController.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <cstdint>

#include "core/BroadcastCenter.h"
#include "store/DataStore.h"
#include "ui/FileDialogs.h"
#include "ui/editor/CaptionSlots.h"
#include "ui/toolkit/BkImagePainter.h"
#include "ui/toolkit/MessageBox.h"

namespace {
const QString kEmptyImage = QStringLiteral("edit\\add_head_tail.png");
}

// slots_ starts as a copy of the stored setting. chooseVideo_ opens the file dialog over window by
// default, and setVideoChooser can replace it.
HeadTailResourceController::HeadTailResourceController(CBaseWnd* window)
    : BaseController(window),
      slots_(DataStore::instance().headTailSetting()),
      chooseVideo_([window] { return ChooseFile(window, kVideoFileFilter); }) {}

// A thumbnail thread can finish after the pane is gone and still send HeadSlotChanged or
// TailSlotChanged, so the registration must end with this object.
HeadTailResourceController::~HeadTailResourceController() { BroadcastCenter::instance().Unregister(this); }

void HeadTailResourceController::Init() {
    for (int i = 0; i < HeadTailSetting::kSlotCount; ++i) {
        // Button names count from 1, so slot 0 is "head1Btn". refreshSlot skips a null entry.
        heads_[i] = TakeControl<QAbstractButton>(QStringLiteral("head%1Btn").arg(i + 1));
        tails_[i] = TakeControl<QAbstractButton>(QStringLiteral("tail%1Btn").arg(i + 1));
    }
    TakeControl(QStringLiteral("insertHeadTailBtn"));
    TakeControl(QStringLiteral("headTailSaveBtn"));
    BroadcastCenter::instance().Register(this, HeadSlotChanged);
    BroadcastCenter::instance().Register(this, TailSlotChanged);
    for (ClipKind kind : {ClipKind::Head, ClipKind::Tail})
        for (int i = 0; i < HeadTailSetting::kSlotCount; ++i) refreshSlot(kind, i);
}

void HeadTailResourceController::refreshSlot(ClipKind kind, int slot) {
    QAbstractButton* target = button(kind, slot);
    if (!target) return;
    // slotImage may start a background thumbnail and return the empty image meanwhile. The later
    // broadcast comes back through OnReceive and draws the slot again.
    BkImagePainter::Set(target, slots_.slotImage(kind, slot, kEmptyImage));
    // The default mark sits in the slot's top-right corner, over the picture.
    target->setProperty("defaultSlot", slots_.defaultSlot(kind) == slot);
    target->setText(slots_.defaultSlot(kind) == slot ? QStringLiteral("默认") : QString());
    const std::string& path = slots_.path(kind, slot);
    // The tooltip shows the stored path, or an add prompt for the kind when the slot is empty.
    target->setToolTip(path.empty() ? (kind == ClipKind::Head ? QStringLiteral("添加片头") : QStringLiteral("添加片尾"))
                                    : QString::fromStdString(path));
}

bool HeadTailResourceController::OnClick(TNotifyUI& msg) {
    const QString name = msg.pSender->objectName();
    for (ClipKind kind : {ClipKind::Head, ClipKind::Tail}) {
        for (int i = 0; i < HeadTailSetting::kSlotCount; ++i) {
            // Slots are matched by button pointer, not by name.
            if (button(kind, i) != msg.pSender) continue;
            slots_.click(kind, i, window(), chooseVideo_, HeadTailSlots::kPaneTexts);
            // Every slot of the kind is redrawn, not only the clicked one, because making a slot
            // the default takes the mark off the previous default.
            for (int j = 0; j < HeadTailSetting::kSlotCount; ++j) refreshSlot(kind, j);
            return false;
        }
    }
    if (name == QLatin1String("headTailSaveBtn")) {
        slots_.saveTo(DataStore::instance().headTailSetting());
        ShowMessage(window(), QStringLiteral("保存成功"), QString::fromLatin1(kProductCaption));
        BroadcastCenter::instance().Send(HeadTailSettingChanged);
    } else if (name == QLatin1String("insertHeadTailBtn")) {
        slots_.insertDefaults(window());
    }
    return false;
}

void HeadTailResourceController::OnReceive(BroadcastFilter key, void* object) {
    // The slot index travels as an integer inside the pointer argument (see
    // HeadTailSlots::requestThumbnail). Values outside the slot range are ignored.
    const int slot = static_cast<int>(reinterpret_cast<intptr_t>(object));
    if (slot < 0 || slot >= HeadTailSetting::kSlotCount) return;
    if (key == HeadSlotChanged) refreshSlot(ClipKind::Head, slot);
    if (key == TailSlotChanged) refreshSlot(ClipKind::Tail, slot);
}
