#pragma once
// A row of the edit history: one project, generated into its output file and uploaded from
// there. Its cover is made from the project's first clip.
#include "ui/history/HistoryItemController.h"

class EditItem;

class EditItemController : public HistoryItemController {
public:
    using HistoryItemController::HistoryItemController;

    void bindItem(int index) override;
    int recordId() const override { return itemId_; }

protected:
    std::string outputPath() const override;
    std::string namePrefix() const override { return "项目名称："; }
    std::string nameText() const override;
    std::string timeText() const override;
    std::string sourcePath() const override { return sourcePath_; }
    std::string coverPath() const override { return coverPath_; }
    EditTask* findGenerationTask() const override;
    bool isGenerated() const override;
    bool showsStateTip() const override { return true; }
    bool doubleClickPlays() const override { return false; }
    std::optional<int64_t> timelineDurationMs() const override;
    void deleteRecord() override;
    void onUploaded() override;
    bool createEditorWindow() override;
    bool checkFiles(std::string* missing) const override;
    EditTask* startGeneration(StatusChangedListener<long long>* listener) override;
    long long generationTotal() const override;

private:
    // The bound project as the edit history holds it now; null once it was removed.
    EditItem* item() const;

    int itemId_ = 0;
    std::string sourcePath_;  // the first clip, when it is a video
    std::string coverPath_;
};
