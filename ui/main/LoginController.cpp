/*
 * Drives the login window. The constructor fills the fields and options from the stored login
 * info, and OnSelectChanged keeps the two options consistent. Login checks the input, stores the
 * credentials and option flags, then runs the request off the UI thread. OnLoginReturned either
 * saves, broadcasts LoginSucceeded and closes the window with 1, or shows the error text and
 * broadcasts LoginFailed. ShowLoggingIn disables the button while the request runs.
 */
#include "ui/main/LoginController.h"

#include <QAbstractButton>
#include <QLineEdit>

#include "core/BroadcastCenter.h"
#include "net/BackgroundLogin.h"
#include "net/ErrorText.h"
#include "net/LoginInfo.h"
#include "net/PlatformAnswer.h"
#include "ui/toolkit/MessageBox.h"

namespace {
const QString kProductTitle = QStringLiteral("Quillcast");
const QString kLoginText = QStringLiteral("登录");
const QString kLoggingInText = QStringLiteral("正在登录");
}

LoginController::LoginController(CBaseWnd* window)
    : BaseController(window),
      accountEdit_(TakeControl<QLineEdit>("accountEdit")),
      pwdEdit_(TakeControl<QLineEdit>("pwdEdit")),
      savePwdOption_(TakeControl<QAbstractButton>("savePwdOption")),
      autoLoginOption_(TakeControl<QAbstractButton>("autoLoginOption")),
      loginBtn_(TakeControl<QAbstractButton>("loginBtn")) {
    const LoginInfo& info = GetLoginInfo();
    if (accountEdit_) accountEdit_->setText(QString::fromStdString(info.account()));
    if (pwdEdit_) pwdEdit_->setText(QString::fromStdString(info.password()));
    // The options are stored as ints, and only the value 1 checks a box; any other stored value
    // leaves it unchecked.
    if (savePwdOption_) savePwdOption_->setChecked(info.savePassword() == 1);
    if (autoLoginOption_) autoLoginOption_->setChecked(info.autoLogin() == 1);
}

bool LoginController::OnSelectChanged(TNotifyUI& msg) {
    if (!savePwdOption_ || !autoLoginOption_) return false;
    // Unchecking the saved password also unchecks automatic login, and checking automatic login
    // also checks the saved password, so automatic login is never left on without a saved
    // password.
    if (msg.pSender == savePwdOption_ && !savePwdOption_->isChecked())
        autoLoginOption_->setChecked(false);
    else if (msg.pSender == autoLoginOption_ && autoLoginOption_->isChecked())
        savePwdOption_->setChecked(true);
    return false;
}

bool LoginController::OnClick(TNotifyUI& msg) {
    if (msg.pSender == loginBtn_) Login();
    return false;
}

void LoginController::Login() {
    const QString account = accountEdit_ ? accountEdit_->text() : QString();
    const QString password = pwdEdit_ ? pwdEdit_->text() : QString();
    // These are plain emptiness checks, so text made only of spaces passes. Nothing is stored
    // until both checks pass.
    if (account.isEmpty()) {
        ShowMessage(window(), QStringLiteral("请输入登录名"), kProductTitle);
        return;
    }
    if (password.isEmpty()) {
        ShowMessage(window(), QStringLiteral("请输入密码"), kProductTitle);
        return;
    }
    // The credentials go into the login store before the request starts, so the background login
    // works from them. A missing option control counts as unchecked (0).
    GetLoginInfo().setCredentials(account.toStdString(), password.toStdString(),
                                  savePwdOption_ && savePwdOption_->isChecked() ? 1 : 0,
                                  autoLoginOption_ && autoLoginOption_->isChecked() ? 1 : 0);
    ShowLoggingIn(true);
    // Both the liveness token and the window's existence must hold before the callback touches
    // this controller; if either is gone, the result goes to endSession instead.
    std::weak_ptr<int> alive = liveness_;
    CBaseWnd* loginWindow = window();
    LoginInBackground([this, alive, loginWindow](const LoginResult& result) {
        if (!alive.expired() && WindowImplBase::Exists(loginWindow)) {
            OnLoginReturned(result);
            return;
        }
        // The window was closed meanwhile: the user gave up on this login, so it leaves
        // no session behind (the login button still offers to log in).
        GetLoginInfo().endSession(result.token);
    });
}

void LoginController::OnLoginReturned(const LoginResult& result) {
    // The button is restored before either branch, so a failed login can be retried at once.
    ShowLoggingIn(false);
    if (result.code == kPlatformSuccess) {
        GetLoginInfo().save();
        BroadcastCenter::instance().Send(LoginSucceeded);
        // Close runs only after the save and the broadcast, so receivers already see the logged-in
        // state.
        window()->Close(1);
        return;
    }
    ShowMessage(window(), QString::fromStdString(ErrorText(result.code)), kProductTitle);
    BroadcastCenter::instance().Send(LoginFailed);
}

void LoginController::ShowLoggingIn(bool loggingIn) {
    if (!loginBtn_) return;
    loginBtn_->setText(loggingIn ? kLoggingInText : kLoginText);
    loginBtn_->setEnabled(!loggingIn);
}
