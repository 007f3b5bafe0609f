#pragma once
// The record page: three entry buttons, "screenRecordBtn", "pptRecordBtn" and
// "cameraRecordBtn", each opening its recording page modally over the main window.
#include "ui/BaseController.h"

class QAbstractButton;

class RecordPageController : public BaseController {
public:
    explicit RecordPageController(CBaseWnd* window);

    bool OnClick(TNotifyUI& msg) override;

private:
    QAbstractButton* screenRecordBtn_;
    QAbstractButton* pptRecordBtn_;
    QAbstractButton* cameraRecordBtn_;
};
