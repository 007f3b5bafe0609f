/*
 * Loads a resource library from XML into entries it owns and writes it back whole. Add and Remove
 * change Entries and save at once, and LastId is saved with the entries so ids keep growing across
 * runs.
 */
#include "store/ResourceLibrary.h"

#include <algorithm>
#include <utility>

#include "store/IdCounter.h"
#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

using tinyxml2::XMLElement;

ResourceLibrary::ResourceLibrary(std::string filePath) : filePath_(std::move(filePath)) {
    tinyxml2::XMLDocument document;
    const XMLElement* root = XmlLoadRoot(document, filePath_);
    if (!root) return;
    XmlReadInt(LastId, root, "LastId");
    const XMLElement* items = XmlFindElement(root, "Items");
    if (!items) return;
    for (const XMLElement* item = items->FirstChildElement(); item;
         item = item->NextSiblingElement()) {
        auto entry = std::make_unique<ResourceEntry>();
        // An item without an Id element keeps Id 0, and any missing media field keeps its
        // VideoInfo default; no item is skipped.
        XmlReadInt(entry->Id, item, "Id");
        XmlReadString(entry->Video.VideoPath, item, "Path");
        XmlReadInt(entry->Video.VideoStreamNum, item, "VideoStreamNum");
        XmlReadInt(entry->Video.AudioStreamNum, item, "AudioStreamNum");
        XmlReadInt(entry->Video.Duration, item, "Duration");
        XmlReadInt(entry->Video.IsPicture, item, "IsPicture");
        Entries.push_back(std::move(entry));
    }
}

ResourceEntry* ResourceLibrary::Add(const VideoInfo& video) {
    // Removing an entry never lowers LastId, so Add does not hand out its id again.
    LastId = NextId(LastId);
    auto entry = std::make_unique<ResourceEntry>(ResourceEntry{LastId, video});
    // The pointer stays valid while the entry is in Entries, because vector growth moves the
    // unique_ptr and not the entry; removing its id ends it.
    ResourceEntry* added = entry.get();
    Entries.push_back(std::move(entry));
    Save();
    return added;
}

void ResourceLibrary::Remove(int id) {
    auto match = std::find_if(Entries.begin(), Entries.end(),
                              [id](const auto& entry) { return entry->Id == id; });
    if (match == Entries.end()) return;
    Entries.erase(match);
    Save();
}

bool ResourceLibrary::Save() const {
    XmlFileWriter writer(filePath_);
    XMLElement* root = writer.addRoot("Root");
    XmlWriteInt(root, "LastId", LastId);
    XMLElement* items = root->InsertNewChildElement("Items");
    for (const auto& entry : Entries) {
        XMLElement* item = items->InsertNewChildElement("Item");
        XmlWriteInt(item, "Id", entry->Id);
        XmlWriteString(item, "Path", entry->Video.VideoPath);
        XmlWriteInt(item, "VideoStreamNum", entry->Video.VideoStreamNum);
        XmlWriteInt(item, "AudioStreamNum", entry->Video.AudioStreamNum);
        XmlWriteInt(item, "Duration", entry->Video.Duration);
        XmlWriteInt(item, "IsPicture", entry->Video.IsPicture);
    }
    return writer.Save();
}
