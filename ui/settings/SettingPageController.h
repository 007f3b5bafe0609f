#pragma once
// The settings page: four option buttons switch the pages of "setting_switch" (general
// parameters, picture-in-picture, logos, head and tail clips). The pages' own controllers
// come with the settings flows.
#include "ui/BaseController.h"
#include "ui/main/TabSwitch.h"

class SettingPageController : public BaseController {
public:
    explicit SettingPageController(CBaseWnd* window);
    bool OnSelectChanged(TNotifyUI& msg) override;
    int currentPage() const { return tabs_.currentPage(); }

private:
    TabSwitch tabs_;
};
