/*
 * Opens the file with the media reader and takes the first video stream's codec parameters. It
 * copies the width and height out only when both are positive.
 */
#include "editor/ImageSize.h"

#include "media/FFmpegReader.h"

bool ReadImageSize(const std::string& path, int* width, int* height) {
    FFmpegReader reader(path, nullptr);
    if (!reader.open(false)) return false;
    int stream = reader.findStream(AVMEDIA_TYPE_VIDEO);
    if (stream < 0) return false;
    const AVCodecParameters* parameters = reader.formatContext()->streams[stream]->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0) return false;
    *width = parameters->width;
    *height = parameters->height;
    return true;
}
