#pragma once
#include <memory>
#include <string>
#include <vector>

#include "store/EditItem.h"

class ParamSetting;

// The list of projects ("EditHistory.xml", root "Root"), newest first, and the id counter.
// Used on the UI thread.
class EditHistory {
public:
    // Loads the history and every listed project. New projects take their output folder
    // from params, which must outlive the history.
    EditHistory(std::string filePath, const ParamSetting& params);

    // Creates the next project with a deep copy of info, named after the first free
    // "新建编辑<n>", lists it first and saves the project and the history.
    EditItem* New(const EditInfo& info);
    // Deletes the project file of id, drops the first project with that id and saves.
    // Ids are never handed out again.
    void Remove(int id);
    // Records that the project's generation finished: EditComplete 1, project file saved.
    // False when no project has that id (it was removed meanwhile) or the file cannot be
    // written.
    bool MarkGenerated(int id);
    bool Save() const;
    const std::string& filePath() const { return filePath_; }

    std::vector<std::unique_ptr<EditItem>> Items;  // newest first
    int LastId = 0;                                // the last id handed out

private:
    std::string FreeProjectName() const;

    std::string filePath_;
    const ParamSetting& params_;
};
