/*
 * Edits a picture-in-picture placement held in working_, a copy of the one passed in, exposed
 * through working(). Init shows the stored corner, offsets and width and starts a live preview of
 * the named camera. The corner options, offset edits and width slider then write into working_ as
 * they change. The preview button fits the current placement onto a fixed sample frame and shows
 * it in a modal child. OK closes the window with 1 and cancel with 2.
 */
#include "ui/record/CameraSettingController.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "media/DShowReader.h"
#include "media/MediaHelpers.h"
#include "ui/CBaseWnd.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/record/CPipPreviewWnd.h"
#include "ui/record/CameraPreview.h"

namespace {
// The sample frame and head picture the placement is previewed with.
constexpr int kSampleWidth = 853;
constexpr int kSampleHeight = 480;
constexpr int kHeadWidth = 164;
constexpr int kHeadHeight = 174;
}  // namespace

CameraSettingController::CameraSettingController(CBaseWnd* window, const PipPlacement& placement,
                                                 std::string cameraName)
    : BaseController(window),
      working_(placement),
      cameraName_(std::move(cameraName)),
      cornerOptions_{TakeControl<QAbstractButton>("pipLeftTopOption"),
                     TakeControl<QAbstractButton>("pipRightTopOption"),
                     TakeControl<QAbstractButton>("pipRightBottomOption"),
                     TakeControl<QAbstractButton>("pipLeftBottomOption")},
      subtractBtn_(TakeControl<QAbstractButton>("pipSubtractPipWidthBtn")),
      addBtn_(TakeControl<QAbstractButton>("pipAddPipWidthBtn")),
      previewPipBtn_(TakeControl<QAbstractButton>("previewPipBtn")),
      okBtn_(TakeControl<QAbstractButton>("okBtn")),
      cancelBtn_(TakeControl<QAbstractButton>("cancelBtn")),
      leftRightEdit_(TakeControl<QLineEdit>("pipLeftRightPaddingEdit")),
      topBottomEdit_(TakeControl<QLineEdit>("pipTopBottomPaddingEdit")),
      widthSlider_(TakeControl<QAbstractSlider>("pipWidthSlider")),
      widthRatioLabel_(FindControl<QLabel>("widthRatioLabel")) {}

// Stops the camera before the view it draws into goes.
CameraSettingController::~CameraSettingController() { preview_.reset(); }

void CameraSettingController::Init() {
    // Checking an option or moving the slider may reach the handlers below, which write into
    // working_. It is reset from stored after each step so that Init leaves the placement as
    // passed.
    const PipPlacement stored = working_;
    // A corner outside 0-3 shows as left top but stays as stored until the user picks one.
    const int corner = stored.corner >= 0 && stored.corner <= 3 ? stored.corner : 0;
    cornerOptions_[corner]->setChecked(true);
    working_ = stored;
    for (QLineEdit* edit : {leftRightEdit_, topBottomEdit_})
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), edit));
    leftRightEdit_->setText(QString::number(stored.offsetXPercent));
    topBottomEdit_->setText(QString::number(stored.offsetYPercent));
    widthSlider_->setValue(stored.widthPercent);
    // The width is kept as stored even when the slider clamps its own value to its range.
    working_.widthPercent = stored.widthPercent;
    ShowWidth();

    auto camera = std::make_unique<DShowReader>(cameraName_, true);
    auto* view = FindControl<CSDLPlayerViewUI>("videoPlayer");
    // When the camera does not open there is no live picture, but the placement can still be
    // edited and previewed.
    if (camera->open(true)) preview_ = std::make_unique<CameraPreview>(std::move(camera), view);
}

bool CameraSettingController::OnClick(TNotifyUI& msg) {
    if (msg.pSender == subtractBtn_) StepWidth(-1);
    else if (msg.pSender == addBtn_) StepWidth(1);
    else if (msg.pSender == okBtn_) window()->Close(1);
    else if (msg.pSender == cancelBtn_) window()->Close(2);
    else if (msg.pSender == previewPipBtn_) {
        // The rectangle is fitted to the 853x480 sample frame and 164x174 head picture, not to the
        // camera's own size.
        const OverlayRect rect = FitOverlayRect(working_.corner, working_.offsetXPercent,
                                                working_.offsetYPercent, working_.widthPercent,
                                                kSampleWidth, kSampleHeight, kHeadWidth, kHeadHeight);
        auto* preview = new CPipPreviewWnd(rect.left, rect.top, rect.right, rect.bottom);
        window()->ShowModalChild(preview);
        // ShowModalChild returns only once the child closes, so the window is deleted after use.
        delete preview;
    } else {
        return true;
    }
    return false;
}

bool CameraSettingController::OnSelectChanged(TNotifyUI& msg) {
    // A zero wParam is an option being unchecked; only the newly checked option sets the corner.
    if (!msg.wParam) return false;
    for (int corner = 0; corner < 4; ++corner)
        if (msg.pSender == cornerOptions_[corner]) working_.corner = corner;
    return false;
}

bool CameraSettingController::OnValueChanged(TNotifyUI& msg) {
    if (msg.pSender != widthSlider_) return true;
    working_.widthPercent = widthSlider_->value();
    ShowWidth();
    return false;
}

bool CameraSettingController::OnTextChanged(TNotifyUI& msg) {
    // Text that is not a number counts as 0.
    if (msg.pSender == leftRightEdit_) working_.offsetXPercent = leftRightEdit_->text().toInt();
    else if (msg.pSender == topBottomEdit_) working_.offsetYPercent = topBottomEdit_->text().toInt();
    else return true;
    return false;
}

void CameraSettingController::StepWidth(int step) {
    // Steps outside the slider's range are ignored: at a maximum of, say, 50, a +1 gives 51 and
    // nothing changes.
    const int value = widthSlider_->value() + step;
    if (value < widthSlider_->minimum() || value > widthSlider_->maximum()) return;
    widthSlider_->setValue(value);  // reaches OnValueChanged
}

void CameraSettingController::ShowWidth() {
    widthRatioLabel_->setText(QStringLiteral("宽度比例（%1%）：").arg(working_.widthPercent));
}
