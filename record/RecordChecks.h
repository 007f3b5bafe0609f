#pragma once
// The checks a recording page makes before it starts, in the order the user meets them.
// Each returns the message to show (empty when the check passes).
#include <string>

// The custom area's minimum size in pixels.
inline constexpr int kMinAreaSize = 100;

// The typed size of a custom area: both numbers present and at least kMinAreaSize.
std::string CheckAreaSize(const std::string& widthText, const std::string& heightText);

// Name and folder of the file to record into: both given, valid characters, no file of
// that name yet, the folder created (with its parents) and writable. On success
// *outputPath is "folder/name.mp4". The folder is created as a side effect.
std::string CheckOutputFile(const std::string& fileName, const std::string& folder,
                            std::string* outputPath);
