/*
 * Creates the login window's controller and offers a modal login when work needs one.
 */
#include "ui/main/CLoginWnd.h"

#include "net/LoginInfo.h"
#include "ui/main/LoginController.h"
#include "ui/toolkit/MessageBox.h"

BaseController* CLoginWnd::CreateController() { return new LoginController(this); }

bool AskToLogIn(CBaseWnd* owner) {
    if (ShowMessage(owner, QStringLiteral("请先登录"), QStringLiteral("Quillcast"),
                    MessageButtons::OkCancel) != kMessageOk)
        return false;
    CLoginWnd login;
    if (owner) owner->ShowModalChild(&login);
    // Success comes from the login token, not from how the window closed; with a null owner no
    // window opens.
    return !GetLoginInfo().token().empty();
}
