#pragma once
// The "编辑文件" list: one row per project of the edit history, refreshed on
// EditHistoryChanged; "编辑本地文件" opens the media editor on a video file.
#include "ui/history/BaseHistoryController.h"
#include "ui/UiBroadcastReceiver.h"

class EditHistoryController : public BaseHistoryController {
public:
    explicit EditHistoryController(CBaseWnd* window);
    bool OnClick(TNotifyUI& msg) override;

protected:
    int recordCount() const override;
    std::unique_ptr<HistoryItemController> createRow() override;

private:
    void onOpenLocalFile();

    QAbstractButton* openLocalFileBtn_;
    UiBroadcastReceiver receiver_;
};
