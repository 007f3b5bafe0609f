/*
 * Opens one recording window modally for each of the three record buttons. A unique_ptr owns the
 * window for the length of the click.
 */
#include "ui/main/RecordPageController.h"

#include <QAbstractButton>
#include <memory>

#include "ui/CBaseWnd.h"
#include "ui/record/CCameraRecordWnd.h"
#include "ui/record/CPPTRecordWnd.h"
#include "ui/record/CScreenRecordWnd.h"
#include "ui/record/KeyHint.h"

RecordPageController::RecordPageController(CBaseWnd* window)
    : BaseController(window),
      screenRecordBtn_(TakeControl<QAbstractButton>("screenRecordBtn")),
      pptRecordBtn_(TakeControl<QAbstractButton>("pptRecordBtn")),
      cameraRecordBtn_(TakeControl<QAbstractButton>("cameraRecordBtn")) {
    AdaptKeyHints(window);
}

bool RecordPageController::OnClick(TNotifyUI& msg) {
    std::unique_ptr<CBaseWnd> page;
    if (msg.pSender == screenRecordBtn_) page = std::make_unique<CScreenRecordWnd>();
    else if (msg.pSender == pptRecordBtn_) page = std::make_unique<CPPTRecordWnd>();
    else if (msg.pSender == cameraRecordBtn_) page = std::make_unique<CCameraRecordWnd>();
    else return true;
    // The page is deleted when OnClick returns, after the modal call.
    window()->ShowModalChild(page.get());
    return false;
}
