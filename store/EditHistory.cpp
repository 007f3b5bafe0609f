/*
 * Keeps the project list and the id counter in the history file; each project lives in its own
 * file named from its id, which EditItem loads and saves, and every change to the list rewrites
 * the history file.
 */
#include "store/EditHistory.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "store/IdCounter.h"
#include "store/ParamSetting.h"
#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

using tinyxml2::XMLElement;

namespace {

const char kNewProjectName[] = "新建编辑";

}  // namespace

EditHistory::EditHistory(std::string filePath, const ParamSetting& params)
    : filePath_(std::move(filePath)), params_(params) {
    tinyxml2::XMLDocument document;
    const XMLElement* root = XmlLoadRoot(document, filePath_);
    if (!root) return;
    XmlReadInt(LastId, root, "LastId");
    const XMLElement* items = XmlFindElement(root, "Items");
    if (!items) return;
    // Every child of Items is read as an id, whatever its name; each EditItem built without info
    // loads its own project file.
    for (const XMLElement* id = items->FirstChildElement(); id; id = id->NextSiblingElement())
        Items.push_back(std::make_unique<EditItem>(XmlElementInt(id)));
}

std::string EditHistory::FreeProjectName() const {
    // Tries kNewProjectName with 1, 2 and so on, returning the first unused name; with the names
    // ending in 1 and 3 taken, it returns the one ending in 2. The loop ends because the list is
    // finite.
    for (int n = 1;; ++n) {
        std::string name = kNewProjectName + std::to_string(n);
        bool taken = std::any_of(Items.begin(), Items.end(),
                                 [&](const auto& item) { return item->Name == name; });
        if (!taken) return name;
    }
}

EditItem* EditHistory::New(const EditInfo& info) {
    LastId = NextId(LastId);
    auto item = std::make_unique<EditItem>(LastId, &info);
    item->Name = FreeProjectName();
    item->Volume = 100;
    item->Resolution = "1280*720";
    item->OutputDir = params_.EditDir;
    // The raw pointer is taken before the move hands ownership to the list.
    EditItem* created = item.get();
    Items.insert(Items.begin(), std::move(item));
    // The project file is written before the history that lists its id.
    created->Save();
    Save();
    return created;
}

void EditHistory::Remove(int id) {
    std::error_code ignored;
    std::filesystem::remove(EditItem::FilePathForId(id), ignored);
    auto match = std::find_if(Items.begin(), Items.end(),
                              [id](const auto& item) { return item->Id == id; });
    if (match != Items.end()) Items.erase(match);
    Save();
}

bool EditHistory::MarkGenerated(int id) {
    auto match = std::find_if(Items.begin(), Items.end(),
                              [id](const auto& item) { return item->Id == id; });
    if (match == Items.end()) return false;
    (*match)->EditComplete = 1;
    return (*match)->Save();
}

bool EditHistory::Save() const {
    XmlFileWriter writer(filePath_);
    XMLElement* root = writer.addRoot("Root");
    XmlWriteInt(root, "LastId", LastId);
    XMLElement* items = root->InsertNewChildElement("Items");
    for (const auto& item : Items) XmlWriteInt(items, "ID", item->Id);
    return writer.Save();
}
