#pragma once
// The history page: recordings ("recordFileOption", page 0 of "edit_switch") and edit
// projects ("editFileOption", page 1). The lists' rows come with the history pages' flows.
#include "ui/BaseController.h"
#include "ui/main/TabSwitch.h"

class HistoryPageController : public BaseController {
public:
    explicit HistoryPageController(CBaseWnd* window);
    bool OnSelectChanged(TNotifyUI& msg) override;
    int currentPage() const { return tabs_.currentPage(); }

private:
    TabSwitch tabs_;
};
