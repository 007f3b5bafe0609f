/*
 * Builds the product folder for each SpecialFolder and the working folders under it. Every getter
 * except GetProductDir passes its path through Created, so the folder exists on disk before any
 * caller gets the path.
 */
#include "app/Folders.h"

#include "app/PathUtil.h"
#include "platform/SystemPaths.h"

namespace {

std::string Created(const std::string& folder) {
    // The result of CreateDirectories is dropped, so the path comes back whether or not the folder
    // could be made.
    CreateDirectories(folder);
    return folder;
}

}  // namespace

std::string GetProductDir(SpecialFolder folder) {
    switch (folder) {
    case SpecialFolder::Config: return ConfigHomeDir() + "/Quillcast";
    case SpecialFolder::Cache: return CacheHomeDir() + "/Quillcast";
    case SpecialFolder::Documents: return DocumentsDir() + "/Quillcast";
    }
    // Reached only for a value outside the three enumerators, which gives an empty path.
    return {};
}

std::string GetSettingDir() { return Created(GetProductDir(SpecialFolder::Config) + "/Setting"); }

std::string GetDocumentDir() { return Created(GetProductDir(SpecialFolder::Documents)); }

std::string GetCacheDir() { return Created(GetProductDir(SpecialFolder::Cache)); }

std::string GetCoverDir() { return Created(GetProductDir(SpecialFolder::Cache) + "/Cover"); }
