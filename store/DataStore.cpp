/*
 * Builds the single store holder: the six settings and histories are constructed eagerly from
 * files in the setting folder, and the two resource libraries are built lazily, under one shared
 * mutex, when first asked for.
 */
#include "store/DataStore.h"

#include "app/Folders.h"
#include "store/CaptionSetting.h"
#include "store/EditHistory.h"
#include "store/HeadTailSetting.h"
#include "store/ParamSetting.h"
#include "store/PipSetting.h"
#include "store/RecordHistory.h"
#include "store/ResourceLibrary.h"

namespace {

std::string SettingFile(const char* name) { return GetSettingDir() + "/" + name; }

ResourceLibrary& LibraryOnFirstRequest(std::unique_ptr<ResourceLibrary>& library,
                                       std::mutex& mutex, const char* fileName) {
    // The lock makes the null check and the creation one step, so two threads asking at once build
    // one library; the returned reference stays valid because the pointer is never reset.
    std::lock_guard lock(mutex);
    if (!library) library = std::make_unique<ResourceLibrary>(SettingFile(fileName));
    return *library;
}

}  // namespace

DataStore& DataStore::instance() {
    // Never destroyed: stores are saved when they change, never at exit, and threads that
    // outlive main may still hold references.
    static DataStore* store = new DataStore();
    return *store;
}

// Relies on paramSetting_ being declared before editHistory_: members are built in declaration
// order, and the history keeps a reference to the settings.
DataStore::DataStore()
    : paramSetting_(std::make_unique<ParamSetting>(SettingFile("ParamSetting.xml"))),
      pipSetting_(std::make_unique<PipSetting>(SettingFile("PipSetting.xml"))),
      captionSetting_(std::make_unique<CaptionSetting>(SettingFile("CaptionSetting.xml"))),
      recordHistory_(std::make_unique<RecordHistory>(SettingFile("RecordHistory.xml"))),
      editHistory_(std::make_unique<EditHistory>(SettingFile("EditHistory.xml"), *paramSetting_)),
      headTailSetting_(std::make_unique<HeadTailSetting>(SettingFile("HeadTailSetting.xml"))) {}

DataStore::~DataStore() = default;

ResourceLibrary& DataStore::mediaResource() {
    return LibraryOnFirstRequest(mediaResource_, librariesMutex_, "MediaResource.xml");
}

ResourceLibrary& DataStore::pictureResource() {
    return LibraryOnFirstRequest(pictureResource_, librariesMutex_, "PictureResource.xml");
}
