/*
 * Loads the five logo slots and the chosen slot from the settings file and writes them all back;
 * slots are matched to CaptionItem elements by their position in the file.
 */
#include "store/CaptionSetting.h"

#include <utility>

#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

CaptionSetting::CaptionSetting(std::string filePath) : filePath_(std::move(filePath)) {
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = XmlLoadRoot(document, filePath_);
    // With no readable root, Select stays -1 and every slot keeps its defaults.
    if (!root) return;
    XmlReadInt(Select, root, "Select");
    // Callers index the slots with Select: a stored value that names no slot means none.
    if (Select < -1 || Select >= kSlotCount) Select = -1;
    int slot = 0;
    // CaptionItem elements past the fifth are ignored; with fewer, the later slots keep their
    // defaults.
    for (const tinyxml2::XMLElement* item = root->FirstChildElement("CaptionItem");
         item && slot < kSlotCount; item = item->NextSiblingElement("CaptionItem"))
        Items[slot++].readXml(item, CaptionItem::kSettingNames);
}

bool CaptionSetting::Save() const {
    XmlFileWriter writer(filePath_);
    tinyxml2::XMLElement* root = writer.addRoot("CaptionSetting");
    XmlWriteInt(root, "Select", Select);
    for (const CaptionItem& item : Items)
        item.writeXml(root->InsertNewChildElement("CaptionItem"), CaptionItem::kSettingNames);
    return writer.Save();
}
