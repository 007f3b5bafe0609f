#pragma once
// Draws a logo picture over a picture with its top-left corner at (x, y). The logo file
// must already have its final size.
#include "media/VideoFilter.h"

class CaptionFilter : public VideoFilter {
public:
    // logoPath: the logo's full path; any characters are allowed (it is escaped for the
    // graph description, so no working folder is needed).
    CaptionFilter(const VideoParams& picture, const std::string& logoPath, int x, int y);
};
