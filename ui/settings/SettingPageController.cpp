#include "ui/settings/SettingPageController.h"

SettingPageController::SettingPageController(CBaseWnd* window)
    : BaseController(window),
      tabs_(this, QStringLiteral("setting_switch"),
            {"paramSettingOption", "pipSettingOption", "captionSettingOption", "headTailOption"}) {}

bool SettingPageController::OnSelectChanged(TNotifyUI& msg) {
    tabs_.HandleSelectChanged(msg);
    return false;
}
