/*
 * Maps the three login broadcasts onto the login button's text and enabled state. LoginSucceeded
 * and LoginFailed are queued to the UI thread, and each closure checks the guarded pointer again
 * before it touches the button.
 */
#include "ui/main/MainControllerReceiver.h"

#include <QAbstractButton>

#include "core/UiDispatcher.h"
#include "net/LoginInfo.h"

MainControllerReceiver::MainControllerReceiver(QAbstractButton* loginBtn) : loginBtn_(loginBtn) {}

MainControllerReceiver::~MainControllerReceiver() = default;

void MainControllerReceiver::OnReceive(BroadcastFilter key, void*) {
    // The button is captured by a guarded pointer: a closure may run after the window.
    QPointer<QAbstractButton> button = loginBtn_;
    switch (key) {
    case LoginSucceeded:
        RunOnUiThread([button] {
            if (!button) return;
            button->setText(QString::fromStdString(GetLoginInfo().displayName()));
            button->setEnabled(true);
        });
        break;
    case LoginFailed:
        RunOnUiThread([button] {
            if (!button) return;
            button->setText(QStringLiteral("登录"));
            button->setEnabled(true);
        });
        break;
    case LoggedOut:
        // Applied without a hop and without touching the enabled state.
        if (button) button->setText(QStringLiteral("登录"));
        break;
    default:
        break;
    }
}
