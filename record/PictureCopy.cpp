/*
 * Copies a YUV 4:2:0 picture into a frame at a clamped, even-aligned rectangle: one row-copy pass
 * for luma at full size, then one for each chroma plane at half the offsets and size.
 */
#include "record/PictureCopy.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies rows × bytes from one plane into another at (column, row) of the target.
void CopyPlane(uint8_t* target, int targetStride, int column, int row, const uint8_t* source,
               int sourceStride, int bytes, int rows) {
    for (int i = 0; i < rows; ++i)
        memcpy(target + static_cast<ptrdiff_t>(row + i) * targetStride + column,
               source + static_cast<ptrdiff_t>(i) * sourceStride, bytes);
}

}  // namespace

void CopyPictureInto(AVFrame* target, const AVFrame* picture, const PipRect& rect) {
    // A missing frame or any format other than YUV420P leaves target unchanged.
    if (!target || !picture || target->format != AV_PIX_FMT_YUV420P ||
        picture->format != AV_PIX_FMT_YUV420P)
        return;
    // Clearing the low bit rounds down to even, so halved chroma offsets land on the same pixels:
    // x 101 becomes 100, chroma column 50.
    const int x = std::max(rect.x, 0) & ~1;
    const int y = std::max(rect.y, 0) & ~1;
    // Cut to what fits both frames: a 400-wide rect at x 1800 in a 1920-wide target copies 120
    // columns.
    const int width = std::min({rect.width, target->width - x, picture->width}) & ~1;
    const int height = std::min({rect.height, target->height - y, picture->height}) & ~1;
    // A rect wholly outside target, or of zero size, copies nothing.
    if (width <= 0 || height <= 0) return;
    CopyPlane(target->data[0], target->linesize[0], x, y, picture->data[0], picture->linesize[0],
              width, height);
    for (int plane = 1; plane <= 2; ++plane)
        CopyPlane(target->data[plane], target->linesize[plane], x / 2, y / 2, picture->data[plane],
                  picture->linesize[plane], width / 2, height / 2);
}
