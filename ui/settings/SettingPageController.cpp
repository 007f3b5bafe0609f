/*
 * Builds the settings page: the TabSwitch maps the four option buttons, in order, to the pages of
 * setting_switch, and the four page controllers are built on the same window.
 */
#include "ui/settings/SettingPageController.h"

SettingPageController::SettingPageController(CBaseWnd* window)
    : BaseController(window),
      tabs_(this, QStringLiteral("setting_switch"),
            {"paramSettingOption", "pipSettingOption", "captionSettingOption", "headTailOption"}),
      paramPage_(window),
      pipPage_(window),
      captionPage_(window),
      headTailPage_(window) {}

bool SettingPageController::OnSelectChanged(TNotifyUI& msg) {
    tabs_.HandleSelectChanged(msg);
    return false;
}
