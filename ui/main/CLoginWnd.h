#pragma once
// The login window ("login.xml"), run modally over the main window.
#include "ui/CBaseWnd.h"

class CLoginWnd : public CBaseWnd {
    Q_OBJECT
public:
    QString GetSkinFile() const override { return QStringLiteral("login.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("LoginWnd"); }

protected:
    BaseController* CreateController() override;
};
