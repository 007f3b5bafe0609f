#pragma once
// The history page: recordings ("recordFileOption", page 0 of "edit_switch") and edit
// projects ("editFileOption", page 1), each a list of rows. Both lists are refreshed each
// time the page is shown. A row marked as new (a recording just saved, a project just sent
// to generation) is brought into sight on the list that holds it, and loses its mark once
// the user has seen it and leaves the page.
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
    void onShown();
    void onHidden();
    // Selects the list, as a click on its option would.
    void showList(const char* optionName);
    // The main window shows this page when it is next shown.
    void showPage();

    TabSwitch tabs_;
    EditHistoryController editHistory_;
    RecordHistoryController recordHistory_;
    std::unique_ptr<EventHook> visibilityWatcher_;
};
