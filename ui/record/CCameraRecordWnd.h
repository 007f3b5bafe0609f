#pragma once
// The camera recording page ("camera_record.xml"), run modally over the main window.
#include "ui/CBaseWnd.h"

class CCameraRecordWnd : public CBaseWnd {
    Q_OBJECT
public:
    QString GetSkinFile() const override { return QStringLiteral("camera_record.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CCameraRecordWnd"); }

protected:
    BaseController* CreateController() override;
};
