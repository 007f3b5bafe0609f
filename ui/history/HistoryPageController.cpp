#include "ui/history/HistoryPageController.h"

#include <QWidget>


HistoryPageController::HistoryPageController(CBaseWnd* window)
    : BaseController(window),
      tabs_(this, QStringLiteral("edit_switch"), {"recordFileOption", "editFileOption"}),
      editHistory_(window),
      recordHistory_(window) {
    if (auto* page = FindControl("historyPageRoot"))
        showWatcher_ = std::make_unique<EventHook>(page, std::initializer_list<QEvent::Type>{QEvent::Show},
                                                   [this] { refresh(); });
}

HistoryPageController::~HistoryPageController() = default;

void HistoryPageController::refresh() {
    recordHistory_.refresh();
    editHistory_.refresh();
}

bool HistoryPageController::OnSelectChanged(TNotifyUI& msg) {
    tabs_.HandleSelectChanged(msg);
    return false;
}
