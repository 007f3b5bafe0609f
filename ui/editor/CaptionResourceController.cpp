/*
 * Binds the logo pane's skin controls to a CaptionSlots working copy. Init takes the slot buttons,
 * slot marks, corner options, padding edits and width slider by name, then fills them from the
 * copy. A click on a slot goes through CaptionSlots::click and redraws both the slots and the
 * placement controls. The other buttons save the copy or broadcast SetCaption with the selected
 * item or nullptr. Corner, padding and slider edits write into the edited slot and are passed to
 * the edited handler. showing_ is raised while the controls are filled from the slot, so the
 * notifications that filling raises are neither written back nor reported.
 */
#include "ui/editor/CaptionResourceController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include "core/BroadcastCenter.h"
#include "store/DataStore.h"
#include "ui/FileDialogs.h"
#include "ui/toolkit/BkImagePainter.h"
#include "ui/toolkit/MessageBox.h"

namespace {

// Indexed by the corner number that CaptionItem::Position holds: showEdited checks corner i when
// Position equals i, and OnSelectChanged passes i to setPosition.
const char* const kCornerNames[] = {"capLeftTopOption", "capRightTopOption", "capRightBottomOption",
                                    "capLeftBottomOption"};

QString Caption() { return QString::fromLatin1(kProductCaption); }

// Linear search giving the sender's index in the array, or -1 when it is none of them; null
// entries, for controls a skin lacks, never match a sender.
int IndexIn(QAbstractButton* const* buttons, int count, const QObject* sender) {
    for (int i = 0; i < count; ++i)
        if (buttons[i] == sender) return i;
    return -1;
}

}  // namespace

// slots_ starts as a copy of the stored logo settings. The default chooser opens a picture file
// dialog over the window, and setPictureChooser can replace it.
CaptionResourceController::CaptionResourceController(CBaseWnd* window)
    : BaseController(window),
      slots_(DataStore::instance().captionSetting()),
      choosePicture_([window] { return ChooseFile(window, kPictureFileFilter); }) {}

void CaptionResourceController::Init() {
    for (int i = 0; i < CaptionSetting::kSlotCount; ++i) {
        // Skin names count slots from 1 while the arrays count from 0, so slot 0 is "caption1Btn"
        // and "captionPoint1Option".
        slotButtons_[i] = TakeControl<QAbstractButton>(QStringLiteral("caption%1Btn").arg(i + 1));
        slotOptions_[i] = TakeControl<QAbstractButton>(QStringLiteral("captionPoint%1Option").arg(i + 1));
    }
    for (int i = 0; i < 4; ++i) corners_[i] = TakeControl<QAbstractButton>(QString::fromLatin1(kCornerNames[i]));
    leftRight_ = TakeControl<QLineEdit>(QStringLiteral("capLeftRightPaddingEdit"));
    topBottom_ = TakeControl<QLineEdit>(QStringLiteral("capTopBottomPaddingEdit"));
    widthSlider_ = TakeControl<QSlider>(QStringLiteral("capWidthSlider"));
    widthLabel_ = FindControl<QLabel>(QStringLiteral("captionWidthRatioLabel"));
    // OnClick tells these five buttons apart by object name, so no pointer to them is kept.
    for (const char* name :
         {"capSubtractPipWidthBtn", "capAddPipWidthBtn", "insertCaptionBtn", "captionSaveBtn", "removeCaptionBtn"})
        TakeControl(QString::fromLatin1(name));
    // The slider's range matches the clamp in CaptionSlots::setWidthRatio, so the slider cannot
    // hold a value the slot would change.
    if (widthSlider_) widthSlider_->setRange(CaptionSlots::kMinWidthRatio, CaptionSlots::kMaxWidthRatio);
    // The slot pictures and marks come first; showEdited then fills the placement controls from
    // the edited slot.
    refreshSlots();
    showEdited();
}

void CaptionResourceController::refreshSlots() {
    for (int i = 0; i < CaptionSetting::kSlotCount; ++i) {
        if (slotButtons_[i]) {
            BkImagePainter::Set(slotButtons_[i], slots_.slotImage(i));
            slotButtons_[i]->setToolTip(slots_.isFilled(i) ? QString::fromStdString(slots_.item(i).Path)
                                                           : QStringLiteral("添加台标"));
        }
        if (slotOptions_[i]) {
            // The blocker keeps setChecked from emitting. Auto-exclusivity is turned off because
            // Qt keeps one exclusive button checked, and the marks must all read unchecked when
            // selected() is -1.
            const QSignalBlocker quiet(slotOptions_[i]);
            slotOptions_[i]->setAutoExclusive(false);
            slotOptions_[i]->setChecked(slots_.selected() == i);
        }
    }
}

// setWidthRatio also writes the clamped ratio back into the slot, so a stored ratio of 60 becomes
// 50 just by being shown.
void CaptionResourceController::showEdited() {
    showing_ = true;
    const CaptionItem& item = slots_.edited();
    for (int i = 0; i < 4; ++i)
        if (corners_[i]) corners_[i]->setChecked(item.Position == i);
    if (leftRight_) leftRight_->setText(QString::number(item.LeftRightPadding));
    if (topBottom_) topBottom_->setText(QString::number(item.TopBottomPadding));
    setWidthRatio(item.WidthRadio);
    showing_ = false;
}

// The value is clamped through slots_ before it is shown. For example, a slot at 50 plus the add
// button gives 51, which is stored as 50; the slider is left alone and the label reads 50. The
// edit is reported even when the value did not change.
void CaptionResourceController::setWidthRatio(int percent) {
    const int ratio = slots_.setWidthRatio(percent);
    if (widthSlider_ && widthSlider_->value() != ratio) {
        const QSignalBlocker quiet(widthSlider_);
        widthSlider_->setValue(ratio);
    }
    if (widthLabel_) widthLabel_->setText(QStringLiteral("宽度比例（%1%）：").arg(ratio));
    reportEdited();
}

void CaptionResourceController::reportEdited() {
    // Silent while showing_ is raised, so filling the controls never looks like a user edit.
    if (!showing_ && onEdited_) onEdited_(slots_.edited());
}

bool CaptionResourceController::OnClick(TNotifyUI& msg) {
    const QString name = msg.pSender->objectName();
    const int slot = IndexIn(slotButtons_, CaptionSetting::kSlotCount, msg.pSender);
    if (slot >= 0) {
        // The clicked slot becomes the edited one whatever click returns, so the placement
        // controls are filled again from it.
        slots_.click(slot, window(), choosePicture_);
        refreshSlots();
        showEdited();
    } else if (name == QLatin1String("capSubtractPipWidthBtn")) {
        setWidthRatio(slots_.edited().WidthRadio - 1);
    } else if (name == QLatin1String("capAddPipWidthBtn")) {
        setWidthRatio(slots_.edited().WidthRadio + 1);
    } else if (name == QLatin1String("captionSaveBtn")) {
        // Writes the working copy into the stored settings and saves them, then tells listeners
        // through CaptionSettingChanged.
        slots_.saveTo(DataStore::instance().captionSetting());
        ShowMessage(window(), QStringLiteral("保存成功"), Caption());
        BroadcastCenter::instance().Send(CaptionSettingChanged);
    } else if (name == QLatin1String("removeCaptionBtn")) {
        BroadcastCenter::instance().Send(SetCaption, nullptr);
    } else if (name == QLatin1String("insertCaptionBtn")) {
        if (slots_.selected() >= 0) {
            // The item is copied to a local, and Send receives the address of that copy.
            CaptionItem item = slots_.item(slots_.selected());
            BroadcastCenter::instance().Send(SetCaption, &item);
        } else if (ShowMessage(window(), QStringLiteral("当前未选择台标，是否取消台标？"), Caption(),
                               MessageButtons::YesNo) == kMessageYes) {
            BroadcastCenter::instance().Send(SetCaption, nullptr);
        }
    }
    // Every branch returns false.
    return false;
}

bool CaptionResourceController::OnSelectChanged(TNotifyUI& msg) {
    // Notifications with a zero wParam are dropped, and so are those raised while the controls are
    // being filled.
    if (showing_ || msg.wParam == 0) return false;
    const int corner = IndexIn(corners_, 4, msg.pSender);
    if (corner >= 0) {
        slots_.setPosition(corner);
        reportEdited();
    }
    const int option = IndexIn(slotOptions_, CaptionSetting::kSlotCount, msg.pSender);
    if (option >= 0) refreshSlots();  // the marks follow the slots, not the other way round
    return false;
}

bool CaptionResourceController::OnValueChanged(TNotifyUI& msg) {
    // The slider's value arrives in wParam and goes through setWidthRatio, so the clamp, the label
    // and the report all apply.
    if (!showing_ && msg.pSender == widthSlider_) setWidthRatio(static_cast<int>(msg.wParam));
    return false;
}

bool CaptionResourceController::OnTextChanged(TNotifyUI& msg) {
    if (showing_) return false;
    // A padding whose text is not a number is stored as 0; only these two edits are reported.
    if (msg.pSender == leftRight_) slots_.setLeftRightPadding(leftRight_->text());
    if (msg.pSender == topBottom_) slots_.setTopBottomPadding(topBottom_->text());
    if (msg.pSender == leftRight_ || msg.pSender == topBottom_) reportEdited();
    return false;
}
