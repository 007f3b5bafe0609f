#pragma once
// The login window's logic: the stored account and options on opening, the two coupled
// options (automatic login needs the saved password), the checks of the input and the
// login through the login store, on the UI thread.
#include "ui/BaseController.h"

class QAbstractButton;
class QLineEdit;

class LoginController : public BaseController {
public:
    explicit LoginController(CBaseWnd* window);

    bool OnClick(TNotifyUI& msg) override;
    bool OnSelectChanged(TNotifyUI& msg) override;

private:
    void Login();

    QLineEdit* accountEdit_;
    QLineEdit* pwdEdit_;
    QAbstractButton* savePwdOption_;
    QAbstractButton* autoLoginOption_;
    QAbstractButton* loginBtn_;
};
