#include "ui/main/LoginController.h"

#include <QAbstractButton>
#include <QLineEdit>

#include "core/BroadcastCenter.h"
#include "net/ErrorText.h"
#include "net/LoginInfo.h"
#include "net/PlatformAnswer.h"
#include "ui/toolkit/MessageBox.h"

namespace {
const QString kProductTitle = QStringLiteral("Quillcast");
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
    if (savePwdOption_) savePwdOption_->setChecked(info.savePassword() == 1);
    if (autoLoginOption_) autoLoginOption_->setChecked(info.autoLogin() == 1);
}

bool LoginController::OnSelectChanged(TNotifyUI& msg) {
    if (!savePwdOption_ || !autoLoginOption_) return false;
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
    if (account.isEmpty()) {
        ShowMessage(window(), QStringLiteral("请输入登录名"), kProductTitle);
        return;
    }
    if (password.isEmpty()) {
        ShowMessage(window(), QStringLiteral("请输入密码"), kProductTitle);
        return;
    }
    LoginInfo& info = GetLoginInfo();
    info.setCredentials(account.toStdString(), password.toStdString(),
                        savePwdOption_ && savePwdOption_->isChecked() ? 1 : 0,
                        autoLoginOption_ && autoLoginOption_->isChecked() ? 1 : 0);
    const int code = info.login();
    if (code == kPlatformSuccess) {
        info.save();
        BroadcastCenter::instance().Send(LoginSucceeded);
        window()->Close(1);
        return;
    }
    ShowMessage(window(), QString::fromStdString(ErrorText(code)), kProductTitle);
    BroadcastCenter::instance().Send(LoginFailed);
}
