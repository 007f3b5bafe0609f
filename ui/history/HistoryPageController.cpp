#include "ui/history/HistoryPageController.h"

#include <QEvent>
#include <QWidget>
#include <functional>

namespace {

// Runs a function each time the watched control is shown.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget* control, std::function<void()> shown) : shown_(std::move(shown)) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) shown_();
        return false;
    }

private:
    std::function<void()> shown_;
};

}  // namespace

HistoryPageController::HistoryPageController(CBaseWnd* window)
    : BaseController(window),
      tabs_(this, QStringLiteral("edit_switch"), {"recordFileOption", "editFileOption"}),
      editHistory_(window),
      recordHistory_(window) {
    if (auto* page = FindControl("historyPageRoot"))
        showWatcher_ = std::make_unique<ShowWatcher>(page, [this] { refresh(); });
}

HistoryPageController::~HistoryPageController() = default;

void HistoryPageController::refresh() {
    recordHistory_.refresh();
    editHistory_.refresh();
}

bool HistoryPageController::OnSelectChanged(TNotifyUI& msg) {
    tabs_.HandleSelectChanged(msg);
    return false;
}
