#include "ui/history/BaseHistoryController.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "ui/toolkit/MessageBox.h"

BaseHistoryController::BaseHistoryController(CBaseWnd* window, const QString& listName,
                                             const QString& clearAllName, const QString& emptyLabelName)
    : BaseController(window),
      list_(FindControl<QScrollArea>(listName)),
      clearAllBtn_(TakeControl<QAbstractButton>(clearAllName)),
      emptyLabel_(FindControl<QLabel>(emptyLabelName)) {
    if (!list_ || !list_->widget()) return;
    layout_ = qobject_cast<QBoxLayout*>(list_->widget()->layout());
    // Scrolling, and a layout that leaves the end of the rows in sight (a tall window).
    QObject::connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, &guard_,
                     [this] { growIfNeeded(); });
    QObject::connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, &guard_,
                     [this] { growIfNeeded(); });
    viewportHook_ = std::make_unique<EventHook>(list_->viewport(), std::initializer_list<QEvent::Type>{
                                                    QEvent::Show, QEvent::Resize},
                                                [this] { growIfNeeded(); });
}

BaseHistoryController::~BaseHistoryController() = default;

void BaseHistoryController::refresh() {
    knownCount_ = std::max(recordCount(), 0);
    const int count = std::min(knownCount_, std::max(rowCount(), rowsToFill()));
    while (rowCount() > count) {
        std::unique_ptr<HistoryItemController> last = std::move(rows_.back());
        rows_.pop_back();
        retire(std::move(last));
    }
    while (rowCount() < count) appendRow();
    for (int i = 0; i < count; ++i) bindRow(i);
    showEmptyState();
}

void BaseHistoryController::bindRow(int index) {
    HistoryItemController* row = rows_[size_t(index)].get();
    row->bindItem(index);
    row->setFresh(freshId_ != 0 && row->recordId() == freshId_);
}

void BaseHistoryController::showEmptyState() {
    if (!emptyLabel_) return;
    emptyLabel_->setVisible(knownCount_ == 0);
    if (clearAllBtn_) clearAllBtn_->setEnabled(knownCount_ > 0);
}

void BaseHistoryController::markFresh(int recordId) {
    freshId_ = recordId;
    freshSeen_ = false;
    for (const auto& row : rows_) row->setFresh(freshId_ != 0 && row->recordId() == freshId_);
    revealFresh();
}

void BaseHistoryController::revealFresh() {
    if (!list_ || freshId_ == 0 || !list_->isVisible()) return;
    for (const auto& row : rows_) {
        if (row->recordId() != freshId_ || !row->root()) continue;
        list_->ensureWidgetVisible(row->root());
        freshSeen_ = true;
    }
}

int BaseHistoryController::rowsToFill() const {
    constexpr int kRowPitch = 124 + 8;  // the row skin's height and the list's spacing
    constexpr int kSpareRows = 4;
    // A list on a page not shown gets its rows when it is shown.
    if (!list_ || !list_->isVisible()) return 0;
    return list_->viewport()->height() / kRowPitch + 1 + kSpareRows;
}

void BaseHistoryController::growIfNeeded() {
    constexpr int kRowsPerTurn = 3;  // keeps each turn of the event loop short
    if (!list_ || !list_->isVisible() || rowCount() >= knownCount_) return;
    QScrollBar* bar = list_->verticalScrollBar();
    const bool endInSight = bar->maximum() - bar->value() < list_->viewport()->height();
    if (!endInSight) return;
    for (int i = 0; i < kRowsPerTurn && rowCount() < knownCount_; ++i) {
        appendRow();
        bindRow(rowCount() - 1);
    }
    if (growPosted_) return;
    growPosted_ = true;
    QMetaObject::invokeMethod(&guard_, [this] {
        growPosted_ = false;
        growIfNeeded();
    }, Qt::QueuedConnection);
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
    knownCount_ = std::max(knownCount_ - 1, 0);
    showEmptyState();
    growIfNeeded();
}

bool BaseHistoryController::OnClick(TNotifyUI& msg) {
    if (msg.pSender == clearAllBtn_ && clearAllBtn_) clearAll();
    return false;
}

void BaseHistoryController::clearAll() {
    if (ShowMessage(window(), QStringLiteral("是否清除所有记录？"), QStringLiteral("Quillcast"),
                    MessageButtons::YesNo) != kMessageYes)
        return;
    knownCount_ = std::max(recordCount(), 0);
    // Records without a row yet go through one row that is never shown, bound to each in
    // turn, so that their tasks are stopped as a row's would be.
    if (knownCount_ > rowCount()) {
        std::unique_ptr<HistoryItemController> scratch = createRow();
        while (knownCount_ > rowCount()) {
            // From the end: the indexes of the records before it stay valid.
            scratch->bindItem(knownCount_ - 1);
            scratch->deleteItem();
            --knownCount_;
        }
        retire(std::move(scratch));
    }
    while (!rows_.empty()) {
        rows_.back()->deleteItem();
        removeRow(rows_.back().get());
    }
    showEmptyState();
}
