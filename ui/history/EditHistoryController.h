#pragma once
// The "编辑文件" list: one row per project of the edit history, refreshed on
// EditHistoryChanged; "编辑本地文件" opens the media editor on a video file. A generation
// started away from the list (the editor's generate dialog) marks its project's row, and the
// page is told so that it can show it.
#include <functional>
#include <set>

#include "ui/history/BaseHistoryController.h"
#include "ui/UiBroadcastReceiver.h"

class EditHistoryController : public BaseHistoryController {
public:
    explicit EditHistoryController(CBaseWnd* window);
    bool OnClick(TNotifyUI& msg) override;
    void onRowStartedGeneration(const EditTask* task) override { knownTasks_.insert(task); }

    // Called after a generation that started away from the list was marked.
    void setGenerationSpotted(std::function<void()> spotted) { spotted_ = std::move(spotted); }

protected:
    int recordCount() const override;
    std::unique_ptr<HistoryItemController> createRow() override;

private:
    void onOpenLocalFile();
    // Marks the project of a generation the list has not seen yet.
    void spotGeneration();

    QAbstractButton* openLocalFileBtn_;
    std::set<const EditTask*> knownTasks_;  // tasks stay valid for the process's life
    std::function<void()> spotted_;
    UiBroadcastReceiver receiver_;
};
