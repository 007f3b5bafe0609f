#include "ui/history/BaseHistoryController.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QMetaObject>
#include <QScrollArea>
#include <algorithm>

#include "ui/toolkit/MessageBox.h"

BaseHistoryController::BaseHistoryController(CBaseWnd* window, const QString& listName,
                                             const QString& clearAllName)
    : BaseController(window), clearAllBtn_(TakeControl<QAbstractButton>(clearAllName)) {
    auto* list = FindControl<QScrollArea>(listName);
    if (list && list->widget()) layout_ = qobject_cast<QBoxLayout*>(list->widget()->layout());
}

BaseHistoryController::~BaseHistoryController() = default;

void BaseHistoryController::refresh() {
    const int count = std::max(recordCount(), 0);
    while (rowCount() > count) {
        std::unique_ptr<HistoryItemController> last = std::move(rows_.back());
        rows_.pop_back();
        retire(std::move(last));
    }
    while (rowCount() < count) appendRow();
    for (int i = 0; i < count; ++i) rows_[size_t(i)]->bindItem(i);
}

void BaseHistoryController::appendRow() {
    std::unique_ptr<HistoryItemController> row = createRow();
    if (layout_ && row->root()) {
        // Before the closing spacer, which keeps the rows at the top.
        layout_->insertWidget(layout_->count() - 1, row->root());
        row->root()->show();  // at once, not when the layout gets round to it
        window()->AttachControls(row->root());
    }
    rows_.push_back(std::move(row));
}

void BaseHistoryController::retire(std::unique_ptr<HistoryItemController> row) {
    row->retire();
    retired_.push_back(std::move(row));
    if (retired_.size() > 1) return;  // already asked
    QMetaObject::invokeMethod(&guard_, [this] { retired_.clear(); }, Qt::QueuedConnection);
}

void BaseHistoryController::removeRow(HistoryItemController* row) {
    auto found = std::find_if(rows_.begin(), rows_.end(),
                              [row](const auto& entry) { return entry.get() == row; });
    if (found == rows_.end()) return;
    std::unique_ptr<HistoryItemController> removed = std::move(*found);
    found = rows_.erase(found);
    retire(std::move(removed));
    for (; found != rows_.end(); ++found) (*found)->setIndex((*found)->index() - 1);
}

bool BaseHistoryController::OnClick(TNotifyUI& msg) {
    if (msg.pSender == clearAllBtn_ && clearAllBtn_) clearAll();
    return false;
}

void BaseHistoryController::clearAll() {
    if (ShowMessage(window(), QStringLiteral("是否清除所有记录？"), QStringLiteral("Quillcast"),
                    MessageButtons::YesNo) != kMessageYes)
        return;
    refresh();  // every record has its row
    while (!rows_.empty()) {
        rows_.back()->deleteItem();
        removeRow(rows_.back().get());
    }
}
