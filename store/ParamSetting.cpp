/*
 * Loads and saves the general parameters as one XML element per value under the root. Save writes
 * every field, the platform endpoint only when it is set.
 */
#include "store/ParamSetting.h"

#include <utility>

#include "app/Folders.h"
#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

ParamSetting::ParamSetting(std::string filePath) : filePath_(std::move(filePath)) {
    // load returns true as soon as the file has a root, whatever elements it holds.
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
    // Each flag is read into a local int seeded with the field's default and copied only when its
    // element exists. A missing element keeps the default, and any non-zero value reads as true.
    int recordSystemSound = 0;
    if (XmlReadInt(recordSystemSound, root, "RecordSystemSound")) RecordSystemSound = recordSystemSound != 0;
    int micNoiseSuppression = 1;
    if (XmlReadInt(micNoiseSuppression, root, "MicNoiseSuppression"))
        MicNoiseSuppression = micNoiseSuppression != 0;
    int normalizeLoudness = 1;
    if (XmlReadInt(normalizeLoudness, root, "NormalizeLoudness")) NormalizeLoudness = normalizeLoudness != 0;
    int partScreen = 0;
    if (XmlReadInt(partScreen, root, "RecordPartScreen")) RecordPartScreen = partScreen != 0;
    XmlReadInt(RecordAreaX, root, "RecordAreaX");
    XmlReadInt(RecordAreaY, root, "RecordAreaY");
    XmlReadInt(RecordAreaWidth, root, "RecordAreaWidth");
    XmlReadInt(RecordAreaHeight, root, "RecordAreaHeight");
    XmlReadString(PlatformEndpoint, root, "PlatformEndpoint");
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
    XmlWriteInt(root, "MicNoiseSuppression", MicNoiseSuppression ? 1 : 0);
    XmlWriteInt(root, "NormalizeLoudness", NormalizeLoudness ? 1 : 0);
    XmlWriteInt(root, "RecordPartScreen", RecordPartScreen ? 1 : 0);
    XmlWriteInt(root, "RecordAreaX", RecordAreaX);
    XmlWriteInt(root, "RecordAreaY", RecordAreaY);
    XmlWriteInt(root, "RecordAreaWidth", RecordAreaWidth);
    XmlWriteInt(root, "RecordAreaHeight", RecordAreaHeight);
    // An empty endpoint writes no element, and loading a file without one keeps the empty default,
    // so the value comes back the same after a save and a load.
    if (!PlatformEndpoint.empty()) XmlWriteString(root, "PlatformEndpoint", PlatformEndpoint);
    return writer.Save();
}
