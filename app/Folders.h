#pragma once
// The program's working folders under the user's profile. Each function creates its
// folder (with missing parents) before returning; a failure to create is not reported,
// the file operations that follow fail on their own.
#include <string>

// The XDG locations a product folder can live under.
enum class SpecialFolder {
    Config,     // settings: $XDG_CONFIG_HOME
    Cache,      // covers, thumbnails, scaled logos: $XDG_CACHE_HOME
    Documents,  // recordings and generated files: the documents folder
};

// special folder + "/Quillcast" (not created).
std::string GetProductDir(SpecialFolder folder);
// Every XML store file.
std::string GetSettingDir();
// Default folder of recordings and generated files.
std::string GetDocumentDir();
// Covers of recordings ("%s/Cover/r%d.png"), scaled logos.
std::string GetCacheDir();
// GetCacheDir() + "/Cover": covers of generated files and library thumbnails.
std::string GetCoverDir();
