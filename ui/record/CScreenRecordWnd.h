#pragma once
// The screen recording page ("screen_record.xml"), run modally over the main window.
#include "ui/CBaseWnd.h"

class CScreenRecordWnd : public CBaseWnd {
    Q_OBJECT
public:
    QString GetSkinFile() const override { return QStringLiteral("screen_record.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CScreenRecordWnd"); }

protected:
    BaseController* CreateController() override;
};
