/*
 * Ties the history page's two lists to the page's visibility. A watcher on "historyPageRoot"
 * routes Show and Hide events to onShown and onHidden. Each show refreshes both lists, may switch
 * to the recordings list, and brings new rows into sight. Each hide drops the new mark from rows
 * already seen. The edit list's generation callback selects the project list and its tab.
 */
#include "ui/history/HistoryPageController.h"

#include <QAbstractButton>
#include <QWidget>

HistoryPageController::HistoryPageController(CBaseWnd* window)
    : BaseController(window),
      tabs_(this, QStringLiteral("edit_switch"), {"recordFileOption", "editFileOption"}),
      editHistory_(window),
      recordHistory_(window) {
    // If the root control is missing, no visibility handling is installed; refresh() still works
    // when called directly.
    if (auto* page = FindControl("historyPageRoot"))
        visibilityWatcher_ = std::make_unique<EventHook>(
            page, std::initializer_list<QEvent::Type>{QEvent::Show, QEvent::Hide}, [this](QEvent* event) {
                if (event->type() == QEvent::Show) onShown();
                else onHidden();
            });
    // A generation started in the editor: the teacher comes back to its row, with its progress.
    editHistory_.setGenerationSpotted([this] {
        showList("editFileOption");
        showPage();
    });
}

HistoryPageController::~HistoryPageController() = default;

void HistoryPageController::refresh() {
    recordHistory_.refresh();
    editHistory_.refresh();
}

void HistoryPageController::onShown() {
    // A new row counts only if not yet seen. The recordings list is selected only when a new
    // recording has no new project beside it; with both new, the current list stays.
    const bool newRecording = recordHistory_.freshRecord() && !recordHistory_.freshSeen();
    const bool newProject = editHistory_.freshRecord() && !editHistory_.freshSeen();
    if (newRecording && !newProject) showList("recordFileOption");
    // Refreshing first means the reveals below act on the lists just rebuilt.
    refresh();
    recordHistory_.revealFresh();
    editHistory_.revealFresh();
}

void HistoryPageController::onHidden() {
    // Hidden with the window (a recording starts, the editor opens) counts as leaving too.
    for (BaseHistoryController* list : {static_cast<BaseHistoryController*>(&recordHistory_),
                                        static_cast<BaseHistoryController*>(&editHistory_)})
        if (list->freshSeen()) list->markFresh(0);
}

void HistoryPageController::showList(const char* optionName) {
    auto* option = FindControl<QAbstractButton>(QString::fromLatin1(optionName));
    // A checked option is not clicked again.
    if (option && !option->isChecked()) option->click();
}

void HistoryPageController::showPage() {
    auto* tab = FindControl<QAbstractButton>(QStringLiteral("editTab"));
    if (tab && !tab->isChecked()) tab->click();
}

bool HistoryPageController::OnSelectChanged(TNotifyUI& msg) {
    // A switch to the other list may put a fresh row in view, so both lists reveal again.
    if (tabs_.HandleSelectChanged(msg)) {
        recordHistory_.revealFresh();
        editHistory_.revealFresh();
    }
    return false;
}
