/*
 * Runs the logo page from slots_, a working copy of the stored logo settings. Every user change
 * goes into slots_, and only save writes it back. showSlots and showEdited push slots_ into the
 * controls with showing_ set, so the change notifications this causes are ignored. A click on a
 * slot may ask choosePicture_ for a file. A CaptionSettingChanged broadcast reloads the copy from
 * the store.
 */
#include "ui/settings/CaptionSettingController.h"

#include <QAbstractButton>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include "media/MediaHelpers.h"
#include "store/Corner.h"
#include "store/DataStore.h"
#include "ui/FileDialogs.h"
#include "ui/settings/CCaptionPreviewWnd.h"
#include "ui/toolkit/MessageBox.h"

namespace {

const QRect kDeleteRect(45, 0, 15, 15);  // the mark's dest '45,0,60,15'

}  // namespace

// choosePicture_ defaults to a file dialog with the picture filter; setPictureChooser replaces it.
CaptionSettingController::CaptionSettingController(CBaseWnd* window)
    : BaseController(window),
      slots_(DataStore::instance().captionSetting()),
      choosePicture_([window] { return ChooseFile(window, kPictureFileFilter); }),
      slotViews_{SlotView(TakeControl<QAbstractButton>("caption1Btn"), kDeleteRect),
                 SlotView(TakeControl<QAbstractButton>("caption2Btn"), kDeleteRect),
                 SlotView(TakeControl<QAbstractButton>("caption3Btn"), kDeleteRect),
                 SlotView(TakeControl<QAbstractButton>("caption4Btn"), kDeleteRect),
                 SlotView(TakeControl<QAbstractButton>("caption5Btn"), kDeleteRect)},
      pointOptions_{TakeControl<QAbstractButton>("captionPoint1Option"),
                    TakeControl<QAbstractButton>("captionPoint2Option"),
                    TakeControl<QAbstractButton>("captionPoint3Option"),
                    TakeControl<QAbstractButton>("captionPoint4Option"),
                    TakeControl<QAbstractButton>("captionPoint5Option")},
      cornerOptions_{TakeControl<QAbstractButton>("capLeftTopOption"),
                     TakeControl<QAbstractButton>("capRightTopOption"),
                     TakeControl<QAbstractButton>("capRightBottomOption"),
                     TakeControl<QAbstractButton>("capLeftBottomOption")},
      leftRightPaddingEdit_(TakeControl<QLineEdit>("capLeftRightPaddingEdit")),
      topBottomPaddingEdit_(TakeControl<QLineEdit>("capTopBottomPaddingEdit")),
      subtractBtn_(TakeControl<QAbstractButton>("capSubtractPipWidthBtn")),
      widthSlider_(TakeControl<QSlider>("capWidthSlider")),
      addBtn_(TakeControl<QAbstractButton>("capAddPipWidthBtn")),
      widthRatioLabel_(TakeControl<QLabel>("captionWidthRatioLabel")),
      previewBtn_(TakeControl<QAbstractButton>("previewCaptionBtn")),
      saveBtn_(TakeControl<QAbstractButton>("saveCaptionSettingBtn")),
      receiver_({CaptionSettingChanged}, [this](BroadcastFilter, void*) { reload(); }) {
    // The delete marks are made by SlotView rather than the skin, so each one is tagged and
    // attached to the window here, just as the skin's controls are.
    for (const SlotView& view : slotViews_) {
        Tag(view.deleteButton());
        window->AttachControls(view.deleteButton());  // made after the skin's controls
    }
    // The slider covers only CaptionSlots' allowed ratios.
    if (widthSlider_) widthSlider_->setRange(CaptionSlots::kMinWidthRatio, CaptionSlots::kMaxWidthRatio);
    // Runs last so the page opens showing the stored settings.
    reload();
}

void CaptionSettingController::reload() {
    slots_.reload(DataStore::instance().captionSetting());
    showSlots();
    showEdited();
}

// The signal blocker stops the point option's own toggle signal, so exactly the edited slot's
// option ends up checked without feeding back into OnSelectChanged.
void CaptionSettingController::showSlots() {
    for (int slot = 0; slot < CaptionSetting::kSlotCount; ++slot) {
        slotViews_[size_t(slot)].show(slots_.slotImage(slot), slots_.markImage(slot), slots_.isFilled(slot));
        if (QAbstractButton* option = pointOptions_[size_t(slot)]) {
            QSignalBlocker block(option);
            option->setChecked(slot == slots_.editedSlot());
        }
    }
}

// showing_ stays set while the corner, edits and slider are filled; OnSelectChanged,
// OnValueChanged and OnTextChanged then ignore the changes this causes instead of storing them
// back.
void CaptionSettingController::showEdited() {
    showing_ = true;
    const CaptionItem& item = slots_.edited();
    // Position goes through ValidCorner before it indexes the four corner options.
    if (QAbstractButton* option = cornerOptions_[size_t(ValidCorner(item.Position))]) option->setChecked(true);
    if (leftRightPaddingEdit_) leftRightPaddingEdit_->setText(QString::number(item.LeftRightPadding));
    if (topBottomPaddingEdit_) topBottomPaddingEdit_->setText(QString::number(item.TopBottomPadding));
    if (widthSlider_) widthSlider_->setValue(item.WidthRadio);
    if (widthRatioLabel_) widthRatioLabel_->setText(QStringLiteral("宽度比例（%1%）：").arg(item.WidthRadio));
    showing_ = false;
}

bool CaptionSettingController::OnClick(TNotifyUI& msg) {
    QWidget* sender = msg.pSender;
    if (!sender) return false;
    // A slot's button and its delete mark are matched for every slot; the buttons below are
    // checked after that.
    for (int slot = 0; slot < CaptionSetting::kSlotCount; ++slot) {
        if (sender == slotViews_[size_t(slot)].button()) clickSlot(slot);
        else if (sender == slotViews_[size_t(slot)].deleteButton()) deleteSlot(slot);
    }
    // The buttons step the ratio by one, for example 20 to 21. setWidthRatio then redraws the
    // slider and the label.
    if (sender == subtractBtn_) setWidthRatio(slots_.edited().WidthRadio - 1);
    else if (sender == addBtn_) setWidthRatio(slots_.edited().WidthRadio + 1);
    else if (sender == previewBtn_) preview();
    else if (sender == saveBtn_) save();
    return false;
}

bool CaptionSettingController::OnSelectChanged(TNotifyUI& msg) {
    if (showing_ || !msg.wParam) return false;  // only the option being checked counts
    for (int slot = 0; slot < CaptionSetting::kSlotCount; ++slot)
        if (msg.pSender == pointOptions_[size_t(slot)] && slot != slots_.editedSlot()) clickSlot(slot);
    for (size_t corner = 0; corner < cornerOptions_.size(); ++corner)
        if (msg.pSender == cornerOptions_[corner]) slots_.setPosition(int(corner));
    return false;
}

bool CaptionSettingController::OnValueChanged(TNotifyUI& msg) {
    if (!showing_ && msg.pSender == widthSlider_) setWidthRatio(widthSlider_->value());
    return false;
}

bool CaptionSettingController::OnTextChanged(TNotifyUI& msg) {
    if (showing_) return false;
    // The raw text is handed to slots_, which does its own parsing.
    if (msg.pSender == leftRightPaddingEdit_) slots_.setLeftRightPadding(leftRightPaddingEdit_->text());
    else if (msg.pSender == topBottomPaddingEdit_) slots_.setTopBottomPadding(topBottomPaddingEdit_->text());
    return false;
}

// A click can change which slot is edited or fill a slot, so both the slots and the placement are
// redrawn.
void CaptionSettingController::clickSlot(int slot) {
    slots_.click(slot, window(), choosePicture_);
    showSlots();
    showEdited();
}

// The question depends on whether the slot's file still exists. Answering no changes nothing, and
// a yes clears only the working copy until save.
void CaptionSettingController::deleteSlot(int slot) {
    const QString question = slots_.fileExists(slot) ? QStringLiteral("是否删除该台标")
                                                     : QStringLiteral("该台标文件丢失,是否删除？");
    if (ShowMessage(window(), question, QStringLiteral("警告"), MessageButtons::YesNo) != kMessageYes)
        return;
    slots_.clear(slot);
    showSlots();
    showEdited();
}

void CaptionSettingController::setWidthRatio(int percent) {
    slots_.setWidthRatio(percent);
    showEdited();
}

void CaptionSettingController::preview() {
    const QString logo = QString::fromStdString(slots_.edited().Path);
    // QImageReader reports an empty size for a file it cannot read, so both a deleted file and an
    // unreadable picture stop the preview.
    const QSize size = QImageReader(logo).size();
    if (!slots_.fileExists(slots_.editedSlot()) || size.isEmpty()) {
        ShowMessage(window(), QStringLiteral("图片文件被删除，无法预览"), QStringLiteral("Quillcast"));
        return;
    }
    const CaptionItem& item = slots_.edited();
    // The rectangle is fitted into the 853 by 480 sample frame, using the picture's own width and
    // height.
    const OverlayRect rect = FitOverlayRect(item.Position, item.LeftRightPadding, item.TopBottomPadding,
                                            item.WidthRadio, 853, 480, size.width(), size.height());
    CCaptionPreviewWnd preview(logo, rect.left, rect.top, rect.right, rect.bottom);
    window()->ShowModalChild(&preview);
}

void CaptionSettingController::save() {
    // The message shown follows saveTo's result.
    const bool saved = slots_.saveTo(DataStore::instance().captionSetting());
    ShowMessage(window(), saved ? QStringLiteral("已保存台标设置") : QStringLiteral("台标设置保存失败"),
                QStringLiteral("Quillcast"));
}
