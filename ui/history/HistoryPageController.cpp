#include "ui/history/HistoryPageController.h"

HistoryPageController::HistoryPageController(CBaseWnd* window)
    : BaseController(window),
      tabs_(this, QStringLiteral("edit_switch"), {"recordFileOption", "editFileOption"}) {}

bool HistoryPageController::OnSelectChanged(TNotifyUI& msg) {
    tabs_.HandleSelectChanged(msg);
    return false;
}
