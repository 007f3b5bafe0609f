/*
 * Runs the picture-in-picture page. load copies the stored PipSetting into the four corner
 * options, the two padding edits and the width slider. The slider's value drives the ratio label
 * through showRatio. preview fits the overlay for the current controls onto a fixed sample frame
 * and shows it in a modal window. save writes the controls into DataStore's PipSetting and reports
 * the result.
 */
#include "ui/settings/PipSettingController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "media/MediaHelpers.h"
#include "store/Corner.h"
#include "store/DataStore.h"
#include "store/PipSetting.h"
#include "ui/record/CPipPreviewWnd.h"
#include "ui/DecimalText.h"
#include "ui/toolkit/MessageBox.h"

PipSettingController::PipSettingController(CBaseWnd* window)
    : BaseController(window),
      cornerOptions_{TakeControl<QAbstractButton>("pipLeftTopOption"),
                     TakeControl<QAbstractButton>("pipRightTopOption"),
                     TakeControl<QAbstractButton>("pipRightBottomOption"),
                     TakeControl<QAbstractButton>("pipLeftBottomOption")},
      leftRightPaddingEdit_(TakeControl<QLineEdit>("pipLeftRightPaddingEdit")),
      topBottomPaddingEdit_(TakeControl<QLineEdit>("pipTopBottomPaddingEdit")),
      subtractBtn_(TakeControl<QAbstractButton>("pipSubtractPipWidthBtn")),
      widthSlider_(TakeControl<QSlider>("pipWidthSlider")),
      addBtn_(TakeControl<QAbstractButton>("pipAddPipWidthBtn")),
      widthRatioLabel_(TakeControl<QLabel>("pipWidthRatioLabel")),
      previewBtn_(TakeControl<QAbstractButton>("previewPipBtn")),
      saveBtn_(TakeControl<QAbstractButton>("savePipSettingBtn")) {
    load();
}

void PipSettingController::load() {
    const PipSetting& stored = DataStore::instance().pipSetting();
    // The option for the stored corner is checked; if the skin lacks that option, nothing is
    // checked.
    if (QAbstractButton* option = cornerOptions_[size_t(ValidCorner(stored.Position))])
        option->setChecked(true);
    if (leftRightPaddingEdit_) leftRightPaddingEdit_->setText(QString::number(stored.LeftRightPadding));
    if (topBottomPaddingEdit_) topBottomPaddingEdit_->setText(QString::number(stored.TopBottomPadding));
    // Setting the same value emits no change, so the label is refreshed explicitly below.
    if (widthSlider_) widthSlider_->setValue(stored.WidthRatio);
    showRatio();
}

// Returns the index of the first checked option, following the array order left-top, right-top,
// right-bottom, left-bottom. It falls back to 0 when none is checked.
int PipSettingController::checkedCorner() const {
    for (size_t corner = 0; corner < cornerOptions_.size(); ++corner)
        if (cornerOptions_[corner] && cornerOptions_[corner]->isChecked()) return int(corner);
    return 0;
}

void PipSettingController::showRatio() {
    if (widthRatioLabel_ && widthSlider_)
        widthRatioLabel_->setText(QStringLiteral("宽度比例（%1%）：").arg(widthSlider_->value()));
}

bool PipSettingController::OnClick(TNotifyUI& msg) {
    QWidget* sender = msg.pSender;
    if (!sender) return false;
    // The slider keeps itself within its limits; its change updates the label.
    if (sender == subtractBtn_ && widthSlider_) widthSlider_->setValue(widthSlider_->value() - 1);
    else if (sender == addBtn_ && widthSlider_) widthSlider_->setValue(widthSlider_->value() + 1);
    else if (sender == previewBtn_) preview();
    else if (sender == saveBtn_) save();
    return false;
}

bool PipSettingController::OnValueChanged(TNotifyUI& msg) {
    if (msg.pSender == widthSlider_) showRatio();
    return false;
}

void PipSettingController::preview() {
    // These sizes are used only for the preview, not for real recordings.
    constexpr int kFrameWidth = 853, kFrameHeight = 480;  // the sample frame
    constexpr int kHeadWidth = 164, kHeadHeight = 174;    // the sample head picture
    // A missing edit or slider counts as 0.
    const OverlayRect rect = FitOverlayRect(
        checkedCorner(), leftRightPaddingEdit_ ? DecimalValue(leftRightPaddingEdit_->text()) : 0,
        topBottomPaddingEdit_ ? DecimalValue(topBottomPaddingEdit_->text()) : 0,
        widthSlider_ ? widthSlider_->value() : 0, kFrameWidth, kFrameHeight, kHeadWidth, kHeadHeight);
    // The window gets the fitted rectangle's edges and runs modally until closed.
    CPipPreviewWnd preview(rect.left, rect.top, rect.right, rect.bottom);
    window()->ShowModalChild(&preview);
}

void PipSettingController::save() {
    PipSetting& stored = DataStore::instance().pipSetting();
    if (widthSlider_) stored.WidthRatio = widthSlider_->value();
    // If no option is checked, corner 0 is stored.
    stored.Position = checkedCorner();
    if (leftRightPaddingEdit_) stored.LeftRightPadding = DecimalValue(leftRightPaddingEdit_->text());
    if (topBottomPaddingEdit_) stored.TopBottomPadding = DecimalValue(topBottomPaddingEdit_->text());
    // The stored fields are already updated in memory before Save's result picks the message.
    ShowMessage(window(), stored.Save() ? QStringLiteral("已保存画中画设置")
                                        : QStringLiteral("画中画设置保存失败"),
                QStringLiteral("Quillcast"));
}
