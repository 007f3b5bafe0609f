#pragma once
// Login broadcasts for the login button: LoginSucceeded shows the user's name, LoginFailed
// and LoggedOut show "登录". The first two may come from any thread and hop to the UI
// thread; LoggedOut is sent on the UI thread and applied at once.
#include <QPointer>

#include "core/BroadcastReceiver.h"

class QAbstractButton;

class MainControllerReceiver : public BroadcastReceiver {
public:
    explicit MainControllerReceiver(QAbstractButton* loginBtn);
    ~MainControllerReceiver() override;
    void OnReceive(BroadcastFilter key, void* object) override;

private:
    QPointer<QAbstractButton> loginBtn_;  // read on the UI thread only
};
