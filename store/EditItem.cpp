/*
 * Reads and writes one project file: plain fields under the root, then an EditInfo element holding
 * an optional Caption and the MediaLane elements, each with its fragments and their VideoInfo. A
 * project is either loaded from the file named from its id or built from a given timeline, and
 * Save rewrites the whole file.
 */
#include "store/EditItem.h"

#include "app/Folders.h"
#include "store/TimeText.h"
#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

using tinyxml2::XMLElement;

namespace {

// Each field the element lacks keeps the VideoInfo default.
VideoInfo ReadVideoInfo(const XMLElement* element) {
    VideoInfo video;
    XmlReadString(video.VideoPath, element, "VideoPath");
    XmlReadInt(video.VideoStreamNum, element, "VideoStreamNum");
    XmlReadInt(video.AudioStreamNum, element, "AudioStreamNum");
    XmlReadInt(video.Duration, element, "Duration");
    XmlReadInt(video.IsPicture, element, "IsPicture");
    return video;
}

void WriteVideoInfo(XMLElement* element, const VideoInfo& video) {
    XmlWriteString(element, "VideoPath", video.VideoPath);
    XmlWriteInt(element, "VideoStreamNum", video.VideoStreamNum);
    XmlWriteInt(element, "AudioStreamNum", video.AudioStreamNum);
    XmlWriteInt(element, "Duration", video.Duration);
    XmlWriteInt(element, "IsPicture", video.IsPicture);
}

// The fragment's own flags in the file are not read: adding it to the lane derives them
// from the lane's flags and the file's streams.
std::unique_ptr<MediaLane> ReadLane(const XMLElement* element) {
    auto lane = std::make_unique<MediaLane>();
    XmlReadString(lane->LaneName, element, "LaneName");
    XmlReadInt(lane->EnableVideo, element, "EnableVideo");
    XmlReadInt(lane->EnableAudio, element, "EnableAudio");
    for (const XMLElement* item = element->FirstChildElement("EditFragment"); item;
         item = item->NextSiblingElement("EditFragment")) {
        int laneTime = 0, fileTime = 0, duration = 0;
        XmlReadInt(laneTime, item, "LaneTime");
        XmlReadInt(fileTime, item, "FileTime");
        XmlReadInt(duration, item, "Duration");
        VideoInfo video = ReadVideoInfo(XmlFindElement(item, "VideoInfo"));
        lane->insertFragment(*EditFragment::makeFragment(video, laneTime, fileTime, duration));
    }
    return lane;
}

void WriteLane(XMLElement* element, const MediaLane& lane) {
    XmlWriteString(element, "LaneName", lane.LaneName);
    XmlWriteInt(element, "EnableVideo", lane.EnableVideo);
    XmlWriteInt(element, "EnableAudio", lane.EnableAudio);
    for (const auto& fragment : lane.Fragments) {
        XMLElement* item = element->InsertNewChildElement("EditFragment");
        XmlWriteInt(item, "LaneTime", fragment->LaneTime);
        XmlWriteInt(item, "FileTime", fragment->FileTime);
        XmlWriteInt(item, "Duration", fragment->Duration);
        // Written even though ReadLane ignores them, so the file records the flags that were in
        // force when it was saved.
        XmlWriteInt(item, "EnableVideo", fragment->EnableVideo);
        XmlWriteInt(item, "EnableAudio", fragment->EnableAudio);
        WriteVideoInfo(item->InsertNewChildElement("VideoInfo"), fragment->Video);
    }
}

EditInfo ReadEditInfo(const XMLElement* element) {
    EditInfo info;
    // A project without an EditInfo element loads as an empty timeline with no logo.
    if (!element) return info;
    if (const XMLElement* caption = XmlFindElement(element, "Caption")) {
        // Caption holds a value only when the file has a Caption element, so a project without a
        // logo is read back without one.
        info.Caption.emplace();
        info.Caption->readXml(caption, CaptionItem::kProjectNames);
    }
    for (const XMLElement* lane = element->FirstChildElement("MediaLane"); lane;
         lane = lane->NextSiblingElement("MediaLane"))
        info.Lanes.push_back(ReadLane(lane));
    return info;
}

void WriteEditInfo(XMLElement* element, const EditInfo& info) {
    if (info.Caption)
        info.Caption->writeXml(element->InsertNewChildElement("Caption"), CaptionItem::kProjectNames);
    for (const auto& lane : info.Lanes) WriteLane(element->InsertNewChildElement("MediaLane"), *lane);
}

}  // namespace

// The file sits in the setting folder and its name depends only on the id, so Remove can delete it
// by id alone.
std::string EditItem::FilePathForId(int id) {
    return GetSettingDir() + "/EditItem" + std::to_string(id) + ".xml";
}

// Given info, the timeline is deep-copied, the file is not read, and the other fields keep their
// defaults; without info, the project is loaded from its file.
EditItem::EditItem(int id, const EditInfo* info) : Id(id), FilePath(FilePathForId(id)) {
    if (info) {
        Info = *info;
        return;
    }
    load();
}

void EditItem::load() {
    tinyxml2::XMLDocument document;
    const XMLElement* root = XmlLoadRoot(document, FilePath);
    // A missing or unreadable file leaves every field at its default and Info empty.
    if (!root) return;
    XmlReadString(OutputDir, root, "OutputDir");
    XmlReadString(Name, root, "Name");
    XmlReadString(Resolution, root, "Resolution");
    XmlReadInt(Denoise, root, "Denoise");
    XmlReadInt(Volume, root, "Volume");
    XmlReadString(EditTime, root, "EditTime");
    XmlReadInt(EditComplete, root, "EditComplete");
    XmlReadInt(UploadComplete, root, "UploadComplete");
    Info = ReadEditInfo(XmlFindElement(root, "EditInfo"));
}

bool EditItem::Save() {
    // EditTime is stamped before writing, so it changes in memory even when the write fails; every
    // save, including the one in MarkGenerated, updates it.
    EditTime = CurrentLocalTimeText();
    XmlFileWriter writer(FilePath);
    XMLElement* root = writer.addRoot("Root");
    XmlWriteString(root, "OutputDir", OutputDir);
    XmlWriteString(root, "Name", Name);
    XmlWriteString(root, "Resolution", Resolution);
    XmlWriteInt(root, "Denoise", Denoise);
    XmlWriteInt(root, "Volume", Volume);
    XmlWriteString(root, "EditTime", EditTime);
    XmlWriteInt(root, "EditComplete", EditComplete);
    XmlWriteInt(root, "UploadComplete", UploadComplete);
    WriteEditInfo(root->InsertNewChildElement("EditInfo"), Info);
    return writer.Save();
}

std::unique_ptr<EditItem> EditItem::Clone() const {
    // Passing Info makes the constructor deep-copy the timeline instead of reading the file.
    auto copy = std::make_unique<EditItem>(Id, &Info);
    copy->Name = Name;
    copy->OutputDir = OutputDir;
    copy->FilePath = FilePath;
    copy->Resolution = Resolution;
    copy->Denoise = Denoise;
    copy->Volume = Volume;
    copy->EditComplete = EditComplete;
    copy->EditTime = EditTime;
    // The copy starts as not uploaded, whatever this project's flag says.
    copy->UploadComplete = 0;
    return copy;
}

std::string EditItem::GetOutputPath() const {
    // A separator is added only when OutputDir lacks a trailing one: "out" and "out/" with Name
    // "a" both give "out/a.mp4", and an empty OutputDir gives "/a.mp4".
    bool separated = !OutputDir.empty() && OutputDir.back() == '/';
    return OutputDir + (separated ? "" : "/") + Name + ".mp4";
}
