#include "store/ParamSetting.h"

#include <utility>

#include "app/Folders.h"
#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

ParamSetting::ParamSetting(std::string filePath) : filePath_(std::move(filePath)) {
    if (load()) return;
    // Only a missing or unreadable file falls back; a file that loads keeps even empty folders.
    if (RecordDir.empty()) RecordDir = GetDocumentDir();
    if (EditDir.empty()) EditDir = GetDocumentDir();
}

bool ParamSetting::load() {
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = XmlLoadRoot(document, filePath_);
    if (!root) return false;
    XmlReadString(RecordDir, root, "RecordDir");
    XmlReadString(DefaultAudioDevice, root, "DefaultAudioDevice");
    XmlReadString(DefaultVideoDevice, root, "DefaultVideoDevice");
    XmlReadString(EditDir, root, "EditDir");
    int recordSystemSound = 0;
    if (XmlReadInt(recordSystemSound, root, "RecordSystemSound")) RecordSystemSound = recordSystemSound != 0;
    return true;
}

bool ParamSetting::Save() const {
    XmlFileWriter writer(filePath_);
    tinyxml2::XMLElement* root = writer.addRoot("ParamSetting");
    XmlWriteString(root, "RecordDir", RecordDir);
    XmlWriteString(root, "DefaultAudioDevice", DefaultAudioDevice);
    XmlWriteString(root, "DefaultVideoDevice", DefaultVideoDevice);
    XmlWriteString(root, "EditDir", EditDir);
    XmlWriteInt(root, "RecordSystemSound", RecordSystemSound ? 1 : 0);
    return writer.Save();
}
