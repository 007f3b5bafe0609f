/*
 * Binds the edit list to the data store's edit items and refreshes the rows on each
 * EditHistoryChanged broadcast. After each refresh it also looks for newly started generations.
 * Clicks on the open-local-file button are handled before the base class's buttons.
 */
#include "ui/history/EditHistoryController.h"

#include <QAbstractButton>

#include "core/BroadcastCenter.h"
#include "editor/EditTaskList.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "ui/FileDialogs.h"
#include "ui/editor/CMediaEditorWnd.h"
#include "ui/history/EditItemController.h"

EditHistoryController::EditHistoryController(CBaseWnd* window)
    : BaseHistoryController(window, QStringLiteral("editListView"),
                            QStringLiteral("clearAllEditBtn"), QStringLiteral("editEmptyLabel")),
      openLocalFileBtn_(TakeControl<QAbstractButton>("openLocalFileBtn")),
      receiver_({EditHistoryChanged}, [this](BroadcastFilter, void*) {
          refresh();
          spotGeneration();
      }) {}

void EditHistoryController::spotGeneration() {
    int spottedId = 0;
    for (const auto& item : DataStore::instance().editHistory().Items) {
        const EditTask* task = EditTaskList::instance().findTask(item->Id);
        // insert fails for a task already seen, so each task is considered only once, including
        // tasks a row reported through onRowStartedGeneration.
        if (!task || !knownTasks_.insert(task).second) continue;
        const int status = task->status();
        // Keeps the first match in list order; later new tasks are only recorded.
        if (status == kTaskNotStarted || status == kTaskRunning || status == kTaskPaused)
            spottedId = spottedId ? spottedId : item->Id;
    }
    if (!spottedId) return;
    markFresh(spottedId);
    if (spotted_) spotted_();
}

int EditHistoryController::recordCount() const {
    return int(DataStore::instance().editHistory().Items.size());
}

std::unique_ptr<HistoryItemController> EditHistoryController::createRow() {
    return std::make_unique<EditItemController>(window(), this);
}

bool EditHistoryController::OnClick(TNotifyUI& msg) {
    if (msg.pSender == openLocalFileBtn_ && openLocalFileBtn_) onOpenLocalFile();
    return BaseHistoryController::OnClick(msg);
}

void EditHistoryController::onOpenLocalFile() {
    std::optional<std::string> path = ChooseFile(window(), kVideoFileFilter);
    if (!path) return;
    BroadcastCenter::instance().Send(HideWindows);
    // Other windows are hidden before the editor opens and shown again only if it fails to open.
    if (!OpenMediaEditor(*path, window())) BroadcastCenter::instance().Send(ShowWindows);
}
