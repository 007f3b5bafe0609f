#pragma once
// A row of the record history: one recording, uploaded as it is (it needs no generation).
#include <vector>

#include "store/RecordItem.h"
#include "ui/history/HistoryItemController.h"

class RecordItemController : public HistoryItemController {
public:
    // items: the list's copy of the recordings, which the row binds to.
    RecordItemController(CBaseWnd* window, BaseHistoryController* list,
                         const std::vector<RecordItem>& items);

    void bindItem(int index) override;
    int recordId() const override { return item_.ID; }

protected:
    std::string outputPath() const override { return item_.FilePath; }
    std::string namePrefix() const override { return "录制文件名："; }
    std::string nameText() const override;
    std::string timeText() const override;
    std::string sourcePath() const override { return item_.FilePath; }
    std::string coverPath() const override { return item_.CoverPath; }
    bool isGenerated() const override { return true; }
    bool showsStateTip() const override { return false; }
    bool doubleClickPlays() const override { return true; }
    void deleteRecord() override;
    void onUploaded() override;
    bool createEditorWindow() override;
    bool checkFiles(std::string* missing) const override;

private:
    const std::vector<RecordItem>& items_;
    RecordItem item_;  // a copy: the record history is shared with the recorder's thread
};
