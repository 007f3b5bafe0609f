#pragma once
// Scales a picture into the output size keeping its shape, centred on black bars
// (letterbox or pillarbox), and converts it to the output pixel format.
#include "media/VideoFilter.h"

class VideoScaler : public VideoFilter {
public:
    VideoScaler(const VideoParams& input, const VideoParams& output);

    // Where the scaled picture sits inside the output, in pixels.
    int padX() const { return padX_; }
    int padY() const { return padY_; }
    int scaledWidth() const { return scaledWidth_; }
    int scaledHeight() const { return scaledHeight_; }

private:
    std::string makeDescription();

    int padX_ = 0;
    int padY_ = 0;
    int scaledWidth_ = 0;
    int scaledHeight_ = 0;
};
