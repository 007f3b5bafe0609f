#pragma once
// The history page: recordings ("recordFileOption", page 0 of "edit_switch") and edit
// projects ("editFileOption", page 1), each a list of rows. Both lists are refreshed each
// time the page is shown.
#include <memory>

#include "ui/BaseController.h"
#include "ui/history/EditHistoryController.h"
#include "ui/history/EventHook.h"
#include "ui/history/RecordHistoryController.h"
#include "ui/main/TabSwitch.h"

class HistoryPageController : public BaseController {
public:
    explicit HistoryPageController(CBaseWnd* window);
    ~HistoryPageController() override;
    bool OnSelectChanged(TNotifyUI& msg) override;
    int currentPage() const { return tabs_.currentPage(); }

    void refresh();
    EditHistoryController& editHistory() { return editHistory_; }
    RecordHistoryController& recordHistory() { return recordHistory_; }

private:
    TabSwitch tabs_;
    EditHistoryController editHistory_;
    RecordHistoryController recordHistory_;
    std::unique_ptr<EventHook> showWatcher_;  // calls refresh when the page is shown
};
