/*
 * Turns the requested area into a crop description, width and height first and then the offset,
 * and builds the graph from it.
 */
#include "media/VideoCrop.h"

#include <cstdio>

VideoCrop::VideoCrop(const VideoParams& input, const VideoParams& output, int x, int y)
    : VideoFilter(input, output), cropX_(x), cropY_(y), cropWidth_(output.width),
      cropHeight_(output.height) {
    char description[64];
    snprintf(description, sizeof description, "crop=%d:%d:%d:%d", cropWidth_, cropHeight_, cropX_,
             cropY_);
    build(description);
}
