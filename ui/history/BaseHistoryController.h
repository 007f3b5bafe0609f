#pragma once
// A list of history rows bound to a list of records: row i shows record i. refresh() makes
// the rows match the records again; a deleted row is taken out and the rows below move up.
// The list also runs its "清除所有记录" button. UI thread only.
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "ui/BaseController.h"
#include "ui/history/HistoryItemController.h"

class QAbstractButton;
class QBoxLayout;

class BaseHistoryController : public BaseController {
public:
    // listName: the scroll area holding the rows; clearAllName: its "清除所有记录" button.
    BaseHistoryController(CBaseWnd* window, const QString& listName, const QString& clearAllName);
    ~BaseHistoryController() override;

    // As many rows as records (surplus rows go from the end, new rows are appended), each
    // bound to its record.
    void refresh();
    int rowCount() const { return int(rows_.size()); }
    HistoryItemController* row(int index) const { return rows_.at(size_t(index)).get(); }
    // The row's record was deleted: drops the row. Safe from the row's own click handler.
    void removeRow(HistoryItemController* row);

    bool OnClick(TNotifyUI& msg) override;

protected:
    virtual int recordCount() const = 0;
    virtual std::unique_ptr<HistoryItemController> createRow() = 0;

private:
    void appendRow();
    void retire(std::unique_ptr<HistoryItemController> row);
    void clearAll();

    QBoxLayout* layout_ = nullptr;  // of the scroll area's content; ends with a spacer
    QAbstractButton* clearAllBtn_;
    std::vector<std::unique_ptr<HistoryItemController>> rows_;
    // Rows taken out, destroyed once the event loop is back (one of them may be handling
    // the click that removed it).
    std::vector<std::unique_ptr<HistoryItemController>> retired_;
    QObject guard_;  // context of the posted clean-up: it goes with the controller
};
