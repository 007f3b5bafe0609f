/*
 * Builds the recording list's rows from a snapshot of the record history. It refreshes on
 * RecordHistoryChanged and marks an added recording as new.
 */
#include "ui/history/RecordHistoryController.h"

#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "ui/history/RecordItemController.h"

RecordHistoryController::RecordHistoryController(CBaseWnd* window)
    : BaseHistoryController(window, QStringLiteral("recordListView"),
                            QStringLiteral("clearAllRecordBtn"), QStringLiteral("recordEmptyLabel")),
      receiver_({RecordHistoryChanged}, [this](BroadcastFilter, void* object) {
          refresh();
          // A recording was added: the user will look for it next.
          if (const auto id = static_cast<int>(reinterpret_cast<intptr_t>(object)); id > 0) markFresh(id);
      }) {}

int RecordHistoryController::recordCount() const {
    // Copied here because each row keeps a reference to items_ (see createRow), so rows read this
    // snapshot rather than the live history.
    items_ = DataStore::instance().recordHistory().items();
    return int(items_.size());
}

std::unique_ptr<HistoryItemController> RecordHistoryController::createRow() {
    return std::make_unique<RecordItemController>(window(), this, items_);
}
