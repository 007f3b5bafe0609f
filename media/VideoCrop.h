#pragma once
// Cuts an area out of a picture: the output size at (x, y) of the input.
#include "media/VideoFilter.h"

class VideoCrop : public VideoFilter {
public:
    // output gives the size of the area and the pixel format of the result.
    VideoCrop(const VideoParams& input, const VideoParams& output, int x, int y);

    int cropX() const { return cropX_; }
    int cropY() const { return cropY_; }
    int cropWidth() const { return cropWidth_; }
    int cropHeight() const { return cropHeight_; }

private:
    int cropX_;
    int cropY_;
    int cropWidth_;
    int cropHeight_;
};
