#pragma once
#include <memory>
#include <mutex>

class ParamSetting;
class PipSetting;
class CaptionSetting;
class RecordHistory;
class EditHistory;
class HeadTailSetting;
class ResourceLibrary;

// The process-wide holder of every store of the setting folder. Created on first use and
// never destroyed; the settings and histories load at creation (in the order of the members
// below), each resource library on its first request. The stores are used on the UI thread,
// except the record history, which any thread may change.
class DataStore {
public:
    static DataStore& instance();

    ParamSetting& paramSetting() { return *paramSetting_; }
    PipSetting& pipSetting() { return *pipSetting_; }
    CaptionSetting& captionSetting() { return *captionSetting_; }
    RecordHistory& recordHistory() { return *recordHistory_; }
    EditHistory& editHistory() { return *editHistory_; }
    HeadTailSetting& headTailSetting() { return *headTailSetting_; }
    // "MediaResource.xml" and "PictureResource.xml"; safe to call from any thread.
    ResourceLibrary& mediaResource();
    ResourceLibrary& pictureResource();

    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;

private:
    DataStore();
    ~DataStore();

    std::unique_ptr<ParamSetting> paramSetting_;
    std::unique_ptr<PipSetting> pipSetting_;
    std::unique_ptr<CaptionSetting> captionSetting_;
    std::unique_ptr<RecordHistory> recordHistory_;
    std::unique_ptr<EditHistory> editHistory_;
    std::unique_ptr<HeadTailSetting> headTailSetting_;
    std::mutex librariesMutex_;  // protects the creation of the two libraries below
    std::unique_ptr<ResourceLibrary> mediaResource_;
    std::unique_ptr<ResourceLibrary> pictureResource_;
};
