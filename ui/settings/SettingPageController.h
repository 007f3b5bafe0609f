#pragma once
// The settings page: four option buttons switch the pages of "setting_switch" (general
// parameters, picture-in-picture, logos, head and tail clips), each run by its controller.
#include "ui/BaseController.h"
#include "ui/main/TabSwitch.h"
#include "ui/settings/CaptionSettingController.h"
#include "ui/settings/HeadTailSettingController.h"
#include "ui/settings/ParamSettingController.h"
#include "ui/settings/PipSettingController.h"

class SettingPageController : public BaseController {
public:
    explicit SettingPageController(CBaseWnd* window);
    bool OnSelectChanged(TNotifyUI& msg) override;
    int currentPage() const { return tabs_.currentPage(); }

    ParamSettingController& paramPage() { return paramPage_; }
    PipSettingController& pipPage() { return pipPage_; }
    CaptionSettingController& captionPage() { return captionPage_; }
    HeadTailSettingController& headTailPage() { return headTailPage_; }

private:
    TabSwitch tabs_;
    ParamSettingController paramPage_;
    PipSettingController pipPage_;
    CaptionSettingController captionPage_;
    HeadTailSettingController headTailPage_;
};
