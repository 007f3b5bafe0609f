#pragma once
// The main window's logic: the three pages under the tabs "recordTab", "editTab" and
// "settingTab" (pages 0-2 of "tab_switch"), and the login button, which logs in through
// the login window or logs out, and shows "正在登录" while the automatic login at start-up
// runs on its own thread.
#include <memory>

#include "ui/BaseController.h"
#include "ui/history/HistoryPageController.h"
#include "ui/main/RecordPageController.h"
#include "ui/settings/SettingPageController.h"
#include "ui/main/TabSwitch.h"

class QAbstractButton;
class MainControllerReceiver;

class MainController : public BaseController {
public:
    explicit MainController(CBaseWnd* window);
    ~MainController() override;

    bool OnSelectChanged(TNotifyUI& msg) override;
    bool OnClick(TNotifyUI& msg) override;

    int currentPage() const { return tabs_.currentPage(); }

private:
    void StartAutoLogin();
    // UI thread, after the automatic login returned code.
    void FinishAutoLogin(int code);
    void OnLoginButton();

    RecordPageController recordPage_;
    HistoryPageController historyPage_;
    SettingPageController settingPage_;
    TabSwitch tabs_;
    QAbstractButton* loginBtn_;
    std::unique_ptr<MainControllerReceiver> receiver_;
    // Expires with the controller; the automatic login's answer checks it.
    std::shared_ptr<int> liveness_ = std::make_shared<int>(0);
};
