#pragma once
// The "录制文件" list: one row per recording of the record history, refreshed on
// RecordHistoryChanged.
#include <vector>

#include "store/RecordItem.h"
#include "ui/history/BaseHistoryController.h"
#include "ui/UiBroadcastReceiver.h"

class RecordHistoryController : public BaseHistoryController {
public:
    explicit RecordHistoryController(CBaseWnd* window);

protected:
    // Takes a fresh copy of the recordings for the rows to bind to.
    int recordCount() const override;
    std::unique_ptr<HistoryItemController> createRow() override;

private:
    // The recordings as the last refresh saw them (the history itself may change on the
    // recorder's thread meanwhile).
    mutable std::vector<RecordItem> items_;
    UiBroadcastReceiver receiver_;
};
