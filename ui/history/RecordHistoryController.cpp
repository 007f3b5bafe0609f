#include "ui/history/RecordHistoryController.h"

#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "ui/history/RecordItemController.h"

RecordHistoryController::RecordHistoryController(CBaseWnd* window)
    : BaseHistoryController(window, QStringLiteral("recordListView"),
                            QStringLiteral("clearAllRecordBtn")),
      receiver_({RecordHistoryChanged}, [this](BroadcastFilter, void*) { refresh(); }) {}

int RecordHistoryController::recordCount() const {
    items_ = DataStore::instance().recordHistory().items();
    return int(items_.size());
}

std::unique_ptr<HistoryItemController> RecordHistoryController::createRow() {
    return std::make_unique<RecordItemController>(window(), this, items_);
}
