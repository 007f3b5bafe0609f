#pragma once
// A list of history rows bound to a list of records: row i shows record i. refresh() makes
// the rows match the records again; a deleted row is taken out and the rows below move up.
// The list also runs its "清除所有记录" button, says how to begin while it is empty, and
// marks the row of a record the user is about to look for. UI thread only.
//
// Rows are made as they come into sight: a row costs milliseconds to build, so a history of
// a thousand recordings gets rows for the first screenful (and a few more), and further
// rows, a few at a time, whenever the user scrolls near the end of those made so far.
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "ui/BaseController.h"
#include "ui/history/EventHook.h"
#include "ui/history/HistoryItemController.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QScrollArea;

class BaseHistoryController : public BaseController {
public:
    // listName: the scroll area holding the rows; clearAllName: its "清除所有记录" button;
    // emptyLabelName: the text shown instead of rows.
    BaseHistoryController(CBaseWnd* window, const QString& listName, const QString& clearAllName,
                          const QString& emptyLabelName);
    ~BaseHistoryController() override;

    // Rows for the records in sight (surplus rows go from the end, new rows are appended),
    // each bound to its record.
    void refresh();
    // Records of the list as the last refresh counted them.
    int recordTotal() const { return knownCount_; }
    int rowCount() const { return int(rows_.size()); }
    HistoryItemController* row(int index) const { return rows_.at(size_t(index)).get(); }
    // The row's record was deleted: drops the row. Safe from the row's own click handler.
    void removeRow(HistoryItemController* row);
    // Marks the row of the record with this id (0: none), now and whenever it is bound.
    void markFresh(int recordId);
    int freshRecord() const { return freshId_; }
    // Whether the marked row has been in sight since it was marked.
    bool freshSeen() const { return freshSeen_; }
    // Scrolls the marked row into sight, when it has a row and the list shows.
    void revealFresh();
    // A row started a generation of its record.
    virtual void onRowStartedGeneration(const EditTask*) {}

    bool OnClick(TNotifyUI& msg) override;

protected:
    virtual int recordCount() const = 0;
    virtual std::unique_ptr<HistoryItemController> createRow() = 0;

private:
    void appendRow();
    void bindRow(int index);
    void showEmptyState();
    void retire(std::unique_ptr<HistoryItemController> row);
    void clearAll();
    // How many rows fill the visible part of the list, with some to spare.
    int rowsToFill() const;
    // Adds a few rows when the end of the rows made so far is in sight, and asks again on
    // the next turn of the event loop until it is not.
    void growIfNeeded();

    QScrollArea* list_ = nullptr;
    QBoxLayout* layout_ = nullptr;  // of the scroll area's content; ends with a spacer
    QAbstractButton* clearAllBtn_;
    QLabel* emptyLabel_;
    std::vector<std::unique_ptr<HistoryItemController>> rows_;
    // Rows taken out, destroyed once the event loop is back (one of them may be handling
    // the click that removed it).
    std::vector<std::unique_ptr<HistoryItemController>> retired_;
    int knownCount_ = 0;  // records counted by the last refresh, less those deleted since
    int freshId_ = 0;     // the record marked, or 0
    bool freshSeen_ = false;
    bool growPosted_ = false;
    QObject guard_;  // context of posted work and connections: it goes with the controller
    std::unique_ptr<EventHook> viewportHook_;  // a list shown or resized may need more rows
};
