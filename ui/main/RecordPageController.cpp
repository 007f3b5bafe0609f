#include "ui/main/RecordPageController.h"

#include <QAbstractButton>

RecordPageController::RecordPageController(CBaseWnd* window)
    : BaseController(window),
      screenRecordBtn_(TakeControl<QAbstractButton>("screenRecordBtn")),
      pptRecordBtn_(TakeControl<QAbstractButton>("pptRecordBtn")),
      cameraRecordBtn_(TakeControl<QAbstractButton>("cameraRecordBtn")) {}
