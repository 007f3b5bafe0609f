#pragma once
// The record page: three entry buttons, "screenRecordBtn", "pptRecordBtn" and
// "cameraRecordBtn", each opening its recording page over the main window. The pages and
// their flows come with the recording windows; this controller claims the buttons for them.
#include "ui/BaseController.h"

class QAbstractButton;

class RecordPageController : public BaseController {
public:
    explicit RecordPageController(CBaseWnd* window);

private:
    QAbstractButton* screenRecordBtn_;
    QAbstractButton* pptRecordBtn_;
    QAbstractButton* cameraRecordBtn_;
};
