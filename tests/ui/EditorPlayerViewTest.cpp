// The preview view: pictures fitted on black bars, the logo laid over the scaled picture
// (not the padded view), converters rebuilt when the size changes.
#include <QVBoxLayout>

#include "media/FrameHelpers.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/UiTestApp.h"
#include "ui/editor/CSDLPlayerViewUI.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// A YUV picture of one colour.
FramePtr Solid(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
    // Starts from a black frame, then fills each plane row by row, stepping by linesize so row
    // padding is skipped. In 4:2:0 the U and V planes are half as wide and half as high as Y.
    FramePtr frame(CreateBlackFrame(width, height, AV_PIX_FMT_YUV420P));
    for (int row = 0; row < height; ++row) memset(frame->data[0] + row * frame->linesize[0], y, width);
    for (int row = 0; row < height / 2; ++row) {
        memset(frame->data[1] + row * frame->linesize[1], u, width / 2);
        memset(frame->data[2] + row * frame->linesize[2], v, width / 2);
    }
    return frame;
}

// A tolerance of 40 per channel allows for the YUV to RGB conversion and scaling.
bool Near(QRgb pixel, int r, int g, int b) {
    return std::abs(qRed(pixel) - r) < 40 && std::abs(qGreen(pixel) - g) < 40 && std::abs(qBlue(pixel) - b) < 40;
}

TEST(EditorPlayerViewTest, PictureIsFittedAndTheLogoSitsOnTheScaledPicture) {
    OffscreenApp();
    RunFfmpeg("-y -f lavfi -i color=c=blue:s=64x32 -frames:v 1 view_logo.png");
    CSDLPlayerViewUI view;
    view.resize(320, 180);
    view.show();
    int drawn = 0;
    view.setDrawnHook([&](int64_t) { ++drawn; });
    CaptionItem logo{TestDir() + "/view_logo.png", 0, 0, 0, 25};
    view.setLogo(&logo);
    // A 160x120 picture in 320x180 scales to 240x180, leaving 40 px bars on each side. The logo,
    // 25% of 240, covers x 40 to 100, so x 45 is blue and x 110 is red.
    FramePtr red = Solid(160, 120, 81, 90, 240);  // 4:3 red into 16:9: bars left and right
    view.showFrame(red.get());
    ASSERT_TRUE(WaitFor([&] { return drawn > 0; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return Near(view.lastPicture().pixel(45, 5), 0, 0, 255); }, 10000))
        << "the logo starts at the scaled picture's left edge (40 px in), not the view's";
    const QImage picture = view.lastPicture();
    EXPECT_EQ(picture.size(), QSize(320, 180));
    EXPECT_TRUE(Near(picture.pixel(20, 90), 0, 0, 0)) << "black bar";
    EXPECT_TRUE(Near(picture.pixel(160, 120), 255, 0, 0)) << "picture";
    EXPECT_TRUE(Near(picture.pixel(110, 5), 255, 0, 0)) << "the logo is 25% of the picture's width, 60 px";

    view.setLogo(nullptr);
    // At 200x200 the picture scales to 200x150, leaving 25 px bars above and below, so y 10 is
    // black and the centre is red.
    view.resize(200, 200);
    drawn = 0;
    ASSERT_TRUE(WaitFor([&] { return drawn > 0 && view.lastPicture().size() == QSize(200, 200); }, 10000));
    EXPECT_TRUE(Near(view.lastPicture().pixel(100, 10), 0, 0, 0)) << "a letterbox bar above the picture";
    EXPECT_TRUE(Near(view.lastPicture().pixel(100, 100), 255, 0, 0));
}

}  // namespace
