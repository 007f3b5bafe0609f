/*
 * Builds the main window's controller from its three page controllers and the tab switch, and
 * wires the login button. The constructor registers a receiver that updates the button on the
 * three login broadcasts, and it starts the automatic login when the stored option is 1. A click
 * on the button opens the login window modally when there is no token. Otherwise it asks for
 * confirmation, logs out and broadcasts LoggedOut.
 */
#include "ui/main/MainController.h"

#include <QAbstractButton>
#include <QLabel>

#include "core/BroadcastCenter.h"
#include "net/BackgroundLogin.h"
#include "net/LoginInfo.h"
#include "net/PlatformAnswer.h"
#include "ui/main/CLoginWnd.h"
#include "ui/main/MainControllerReceiver.h"
#include "ui/toolkit/MessageBox.h"

namespace {
const QString kProductTitle = QStringLiteral("Quillcast");
const QString kLoginText = QStringLiteral("登录");
}  // namespace

MainController::MainController(CBaseWnd* window)
    : BaseController(window),
      recordPage_(window),
      historyPage_(window),
      settingPage_(window),
      tabs_(this, QStringLiteral("tab_switch"), {"recordTab", "editTab", "settingTab"}),
      loginBtn_(TakeControl<QAbstractButton>("loginBtn")) {
    // loginBtn_ is declared before receiver_, so it is already taken here; it may be null, which
    // the receiver's guarded pointer tolerates.
    receiver_ = std::make_unique<MainControllerReceiver>(loginBtn_);
    for (BroadcastFilter key : {LoginSucceeded, LoginFailed, LoggedOut})
        BroadcastCenter::instance().Register(receiver_.get(), key);
    if (auto* version = FindControl<QLabel>("version")) version->clear();
    if (GetLoginInfo().autoLogin() == 1) StartAutoLogin();
}

MainController::~MainController() {
    // Runs before the members are destroyed, so no broadcast can reach the receiver after it is
    // freed.
    BroadcastCenter::instance().Unregister(receiver_.get());
}

void MainController::StartAutoLogin() {
    if (loginBtn_) {
        loginBtn_->setEnabled(false);
        loginBtn_->setText(QStringLiteral("正在登录"));
    }
    std::weak_ptr<int> alive = liveness_;
    LoginInBackground([this, alive](const LoginResult& result) {
        // An answer that arrives after the controller is gone is dropped; unlike the login window,
        // no session is ended here.
        if (!alive.expired()) FinishAutoLogin(result.code);
    });
}

void MainController::FinishAutoLogin(int code) {
    if (code == kPlatformSuccess) {
        if (loginBtn_) loginBtn_->setText(QString::fromStdString(GetLoginInfo().displayName()));
    } else {
        ShowMessage(window(), QStringLiteral("登录失败，请手动重新登录"), kProductTitle);
        if (loginBtn_) loginBtn_->setText(kLoginText);
    }
    // The button is re-enabled on success and on failure alike.
    if (loginBtn_) loginBtn_->setEnabled(true);
}

bool MainController::OnSelectChanged(TNotifyUI& msg) {
    tabs_.HandleSelectChanged(msg);
    return false;
}

bool MainController::OnClick(TNotifyUI& msg) {
    if (msg.pSender == loginBtn_) OnLoginButton();
    return false;
}

void MainController::OnLoginButton() {
    // An empty token is taken to mean nobody is logged in. The login window lives on the stack for
    // this call only.
    if (GetLoginInfo().token().empty()) {
        CLoginWnd login;
        window()->ShowModalChild(&login);
        return;
    }
    // Any answer other than OK keeps the session.
    if (ShowMessage(window(), QStringLiteral("是否退出登录？"), QString(),
                    MessageButtons::OkCancel) != kMessageOk)
        return;
    GetLoginInfo().logout();
    BroadcastCenter::instance().Send(LoggedOut);
}
