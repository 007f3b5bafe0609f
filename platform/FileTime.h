#pragma once
#include <cstdint>
#include <string>

// When the file or folder at path was created, in seconds since the epoch: the birth time
// where the file system keeps one, else the last modification time. False when the path
// does not exist or cannot be examined.
bool GetFileCreationTime(const std::string& path, int64_t* secondsSinceEpoch);
