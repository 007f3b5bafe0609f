#pragma once
// The login window's logic: the stored account and options on opening, the two coupled
// options (automatic login needs the saved password), the checks of the input and the
// login through the login store. The request runs off the UI thread; meanwhile the button
// shows "正在登录" and the window can still be closed, which abandons the login.
#include <memory>

#include "ui/BaseController.h"

struct LoginResult;

class QAbstractButton;
class QLineEdit;

class LoginController : public BaseController {
public:
    explicit LoginController(CBaseWnd* window);

    bool OnClick(TNotifyUI& msg) override;
    bool OnSelectChanged(TNotifyUI& msg) override;

private:
    void Login();
    // UI thread, when the login returned; the window may have been closed meanwhile.
    void OnLoginReturned(const LoginResult& result);
    void ShowLoggingIn(bool loggingIn);

    QLineEdit* accountEdit_;
    QLineEdit* pwdEdit_;
    QAbstractButton* savePwdOption_;
    QAbstractButton* autoLoginOption_;
    QAbstractButton* loginBtn_;
    // Expires with the controller: a login that returns after that touches nothing of it.
    std::shared_ptr<int> liveness_ = std::make_shared<int>(0);
};
