#include "record/PictureCopy.h"

#include <algorithm>

#include "media/FFmpegPtr.h"
#include "tests/support/TestEnv.h"

namespace {

// A YUV 4:2:0 frame filled with one colour; rows padded by the framework's alignment.
FramePtr SolidFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
    FramePtr frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const uint8_t values[3] = {y, u, v};
    for (int plane = 0; plane < 3; ++plane) {
        int rows = plane == 0 ? height : height / 2;
        for (int row = 0; row < rows; ++row)
            std::fill_n(frame->data[plane] + row * frame->linesize[plane], frame->linesize[plane],
                        values[plane]);
    }
    return frame;
}

struct CopyCase {
    PipRect rect;
    // The area expected to hold the picture after clipping, in luma pixels.
    int left, top, right, bottom;
};

}  // namespace

// The picture lands exactly in its rectangle, plane by plane, and a rectangle reaching past
// the frame or beyond the picture is cut instead of writing outside a plane.
TEST(PictureCopyTest, CopiesIntoTheRectangleAndNeverOutsideThePlanes) {
    const CopyCase cases[] = {
        {{4, 2, 6, 4}, 4, 2, 10, 6},      // inside
        {{0, 0, 6, 4}, 0, 0, 6, 4},       // top-left corner
        {{12, 10, 6, 4}, 12, 10, 16, 12}, // past the right and bottom edges
        {{4, 2, 10, 8}, 4, 2, 10, 6},     // larger than the picture
        {{-4, -2, 6, 4}, 0, 0, 6, 4},     // negative position starts at the edge
        {{20, 20, 6, 4}, 0, 0, 0, 0},     // entirely outside: nothing
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rect " << c.rect.x << "," << c.rect.y << " "
                                          << c.rect.width << "x" << c.rect.height);
        FramePtr target = SolidFrame(16, 12, 16, 128, 128);
        FramePtr picture = SolidFrame(6, 4, 200, 50, 60);
        CopyPictureInto(target.get(), picture.get(), c.rect);
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1;
            const uint8_t inside = plane == 0 ? 200 : plane == 1 ? 50 : 60;
            const uint8_t outside = plane == 0 ? 16 : 128;
            for (int row = 0; row < 12 >> shift; ++row) {
                for (int column = 0; column < 16 >> shift; ++column) {
                    bool in = column >= c.left >> shift && column < c.right >> shift &&
                              row >= c.top >> shift && row < c.bottom >> shift;
                    ASSERT_EQ(target->data[plane][row * target->linesize[plane] + column],
                              in ? inside : outside)
                        << "plane " << plane << " at " << column << "," << row;
                }
            }
        }
    }
}
