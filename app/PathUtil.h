#pragma once
// Path and folder helpers. Paths are UTF-8 with "/" as the separator.
#include <string>

// Folder of the program file, without a trailing "/"; empty if it cannot be read.
std::string GetModuleDir();
// The path up to the last "/" that is followed by at least one more character:
// "/a/b/" and "/a/b" both give "/a"; empty when there is no such "/".
std::string GetParentDir(const std::string& path);
// Creates every missing folder along the path, parents first. True when the whole path
// exists as a folder at the end.
bool CreateDirectories(const std::string& path);
// Scans from the end: the first "." gives the extension, the first "/" the folder and the
// base name. No dot after the last "/" empties the extension; a path without "/" leaves
// folder and base name untouched. Any output may be null.
void SplitPath(const std::string& path, std::string* folder, std::string* baseName,
               std::string* extension);
void SplitFileName(const std::string& path, std::string* baseName, std::string* extension);
// Whether a new file can be created in the folder; leaves nothing behind.
bool CanWriteToFolder(const std::string& folder);
