#include "media/VideoScaler.h"

#include <cstdint>
#include <cstdio>

VideoScaler::VideoScaler(const VideoParams& input, const VideoParams& output)
    : VideoFilter(input, output) {
    build(makeDescription());
}

std::string VideoScaler::makeDescription() {
    // Products in 64 bits: the same results as 32 bits for any real picture, no overflow
    // for absurd ones.
    const int64_t iw = input().width, ih = input().height;
    const int ow = output().width, oh = output().height;
    char description[128];
    scaledWidth_ = ow;
    scaledHeight_ = oh;
    if (iw <= 0 || ih <= 0 || iw * oh == ow * ih) {
        snprintf(description, sizeof description, "scale=%d:%d", ow, oh);
        return description;
    }
    if (iw * oh < ow * ih) {  // relatively narrower: bars left and right
        scaledWidth_ = static_cast<int>(iw * oh / ih);
        padX_ = (ow - scaledWidth_) / 2;
    } else {  // relatively wider: bars above and below
        scaledHeight_ = static_cast<int>(ih * ow / iw);
        padY_ = (oh - scaledHeight_) / 2;
    }
    snprintf(description, sizeof description, "scale=%d:%d,pad=%d:%d:%d:%d:black", scaledWidth_,
             scaledHeight_, ow, oh, padX_, padY_);
    return description;
}
