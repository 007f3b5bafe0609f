#pragma once
// The slide-show recording page ("ppt_record.xml"), run modally over the main window.
#include "ui/CBaseWnd.h"

class CPPTRecordWnd : public CBaseWnd {
    Q_OBJECT
public:
    QString GetSkinFile() const override { return QStringLiteral("ppt_record.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CPPTRecordWnd"); }

protected:
    BaseController* CreateController() override;
};
