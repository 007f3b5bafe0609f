#pragma once
// The pixel size of a picture file (PNG, JPEG, BMP, ...), read by the media framework's
// demuxer without decoding the picture.
#include <string>

// False, and the outputs untouched, when the file cannot be opened or holds no picture.
bool ReadImageSize(const std::string& path, int* width, int* height);
