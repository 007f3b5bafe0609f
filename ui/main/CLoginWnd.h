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

// Work that needs a login met nobody logged in: says "请先登录" and, when the user agrees,
// runs the login window over owner. True when somebody is logged in afterwards, so the
// caller can go on with what was asked. UI thread.
bool AskToLogIn(CBaseWnd* owner);
