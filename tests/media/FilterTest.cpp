/*
 * Tests the FFmpeg filter wrappers and the frame helpers. Each test builds a VideoScaler,
 * VideoCrop, AudioResampler or CaptionFilter from input and output parameters, checks ready() and
 * the filter-graph description it produced, then sends frames in with pushFrame and takes results
 * out with pullFrame. Pixel and sample checks read the output planes directly. A filter that fails
 * is expected to report the call that failed, its error text and, for parsing, the text that was
 * parsed, and to refuse frames from then on.
 */
#include <fstream>

#include "media/AudioResampler.h"
#include "media/CaptionFilter.h"
#include "media/FrameHelpers.h"
#include "media/VideoCrop.h"
#include "media/VideoScaler.h"
#include "tests/media/MediaTestUtil.h"

namespace {

// Every output and most inputs are planar 4:2:0, so only the size varies between them.
VideoParams Yuv(int width, int height) { return {width, height, AV_PIX_FMT_YUV420P}; }

// Pushes one frame with the given pts and pulls the single result.
FramePtr PushAndPull(FFmpegFilter& filter, AVFrame* input) {
    // A failed push is recorded, but the pull is still tried. A failed pull gives nullptr, which
    // the callers check with ASSERT_TRUE.
    EXPECT_TRUE(filter.pushFrame(input));
    FramePtr output(av_frame_alloc());
    if (!filter.pullFrame(output.get())) return nullptr;
    return output;
}

// Rows may be padded, so the row offset uses linesize[0] rather than the width; plane 0 is luma
// for the YUV formats used here.
uint8_t PixelY(const AVFrame* frame, int x, int y) { return frame->data[0][y * frame->linesize[0] + x]; }

}  // namespace

TEST(VideoScaler, LetterboxesByShape) {
    struct Case {
        VideoParams input, output;
        const char* description;
        // The expected bar widths on each side and the size of the picture inside the output
        // frame.
        int padX, padY, scaledWidth, scaledHeight;
    } cases[] = {
        {Yuv(1920, 1080), Yuv(1280, 720), "scale=1280:720", 0, 0, 1280, 720},
        {Yuv(1024, 768), Yuv(1280, 720), "scale=960:720,pad=1280:720:160:0:black", 160, 0, 960, 720},
        {Yuv(1920, 800), Yuv(1280, 720), "scale=1280:533,pad=1280:720:0:93:black", 0, 93, 1280, 533},
        {{64, 48, AV_PIX_FMT_RGB24}, Yuv(64, 48), "scale=64:48", 0, 0, 64, 48},  // format only
    };
    // 1024x768 into 1280x720 scales by 720/768 to 960 wide, centred with (1280-960)/2 = 160
    // columns on each side. 1920x800 scales by 1280/1920 to 533.3 rows, kept as 533, with
    // (720-533)/2 = 93 rows on top. Equal shapes need no pad, and the RGB24 case only converts the
    // format.
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the expected description.
        SCOPED_TRACE(c.description);
        VideoScaler scaler(c.input, c.output);
        EXPECT_TRUE(scaler.ready()) << scaler.errorText();
        EXPECT_EQ(scaler.description(), c.description);
        EXPECT_EQ(scaler.padX(), c.padX);
        EXPECT_EQ(scaler.padY(), c.padY);
        EXPECT_EQ(scaler.scaledWidth(), c.scaledWidth);
        EXPECT_EQ(scaler.scaledHeight(), c.scaledHeight);
    }
}

TEST(VideoScaler, ConvertsFramesAndPaintsBars) {
    // A white 4:3 picture into 16:9: black bars left and right, white in the middle.
    VideoScaler scaler({64, 48, AV_PIX_FMT_RGB24}, Yuv(128, 72));
    ASSERT_TRUE(scaler.ready()) << scaler.errorText();
    FramePtr white(CreateBlackFrame(64, 48, AV_PIX_FMT_RGB24));
    ASSERT_TRUE(white);
    // Sets every byte of each RGB24 row to 255 (64 pixels × 3 bytes), one row at a time because
    // linesize may exceed the row width.
    for (int y = 0; y < 48; ++y) memset(white->data[0] + y * white->linesize[0], 255, 64 * 3);
    white->pts = 1234;
    FramePtr out = PushAndPull(scaler, white.get());
    ASSERT_TRUE(out);
    EXPECT_EQ(white->pts, 1234);  // the caller's frame is left as it was
    EXPECT_EQ(out->width, 128);
    EXPECT_EQ(out->height, 72);
    EXPECT_EQ(out->format, AV_PIX_FMT_YUV420P);
    // 64x48 into 128x72 scales by 72/48 = 1.5 to 96 wide, leaving (128-96)/2 = 16 black columns on
    // each side. So x 4 and x 124 fall in the bars and x 64 falls in the picture.
    EXPECT_EQ(scaler.padX(), 16);
    // Thresholds instead of exact values leave room for limited-range luma, where black sits near
    // 16 and white near 235.
    EXPECT_LT(PixelY(out.get(), 4, 36), 20);
    EXPECT_GT(PixelY(out.get(), 64, 36), 230);
    EXPECT_LT(PixelY(out.get(), 124, 36), 20);
}

TEST(VideoCrop, CutsTheArea) {
    VideoCrop crop(Yuv(640, 480), Yuv(400, 300), 100, 50);
    ASSERT_TRUE(crop.ready()) << crop.errorText();
    EXPECT_EQ(crop.description(), "crop=400:300:100:50");
    EXPECT_EQ(crop.cropX(), 100);
    EXPECT_EQ(crop.cropHeight(), 300);
    FramePtr black(CreateBlackFrame(640, 480, AV_PIX_FMT_YUV420P));
    FramePtr out = PushAndPull(crop, black.get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, 400);
    EXPECT_EQ(out->height, 300);

    VideoCrop outside(Yuv(640, 480), Yuv(800, 300), 0, 0);  // wider than the picture
    EXPECT_FALSE(outside.ready());
    // The oversized crop is expected to pass construction and fail only when the graph is
    // configured; a filter that is not ready must then refuse frames.
    EXPECT_EQ(outside.failedCall(), "avfilter_graph_config");
    EXPECT_FALSE(outside.errorText().empty());
    EXPECT_FALSE(outside.pushFrame(black.get()));
}

TEST(AudioResampler, DescribesBothEnds) {
    struct Case {
        AudioParams input, output;
        // Describes the input side: rate, sample format, the channel count as a layout mask, and a
        // millisecond time base.
        const char* sourceArguments;
        const char* description;
    } cases[] = {
        {{1, 48000, AV_SAMPLE_FMT_S16}, {2, 44100, AV_SAMPLE_FMT_FLTP},
         "sample_rate=48000:sample_fmt=s16:channel_layout=0x4:time_base=1/1000",
         "aresample=44100,aformat=sample_fmts=fltp:channel_layouts=stereo"},
        {{6, 44100, AV_SAMPLE_FMT_FLTP}, {2, 44100, AV_SAMPLE_FMT_FLTP},
         "sample_rate=44100:sample_fmt=fltp:channel_layout=0x3f:time_base=1/1000",
         "aresample=44100,aformat=sample_fmts=fltp:channel_layouts=stereo"},
    };
    // Both cases share one output, so their descriptions match, aresample=44100 included even when
    // the rate does not change. The second case downmixes six channels to two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceArguments);
        AudioResampler resampler(c.input, c.output);
        EXPECT_TRUE(resampler.ready()) << resampler.failedCall() << ": " << resampler.errorText();
        EXPECT_EQ(resampler.sourceArguments(), c.sourceArguments);
        EXPECT_EQ(resampler.description(), c.description);
    }
}

TEST(AudioResampler, ConvertsSound) {
    AudioResampler resampler({1, 48000, AV_SAMPLE_FMT_S16}, {2, 44100, AV_SAMPLE_FMT_FLTP});
    ASSERT_TRUE(resampler.ready());
    int pulled = 0;
    // Each input frame holds 4800 samples (100 ms at 48 kHz). Ten of them make one second, about
    // 44100 samples out.
    for (int i = 0; i < 10; ++i) {  // 10 × 100 ms, stamped in ms from 5 s on
        FramePtr silence(CreateSilentFrame(1, 48000, AV_SAMPLE_FMT_S16, 100));
        silence->pts = 5000 + i * 100;
        ASSERT_TRUE(resampler.pushFrame(silence.get()));
        FramePtr out(av_frame_alloc());
        while (resampler.pullFrame(out.get())) {
            // Times in ms are read as ms: each output frame starts where its samples were.
            const int64_t startMs = av_rescale_q(out->pts, resampler.outputTimeBase(), {1, 1000});
            // The expected start is 5000 ms plus the samples already pulled, counted in ms. For
            // example, 4410 pulled samples give 5000 + 100 = 5100. The 2 ms tolerance absorbs
            // integer division and resampler rounding.
            EXPECT_NEAR(startMs, 5000 + pulled * 1000 / 44100, 2);
            EXPECT_EQ(out->format, AV_SAMPLE_FMT_FLTP);
            EXPECT_EQ(out->sample_rate, 44100);
            EXPECT_EQ(out->ch_layout.nb_channels, 2);
            pulled += out->nb_samples;
            // Releases the buffers so the same frame can be filled by the next pull.
            av_frame_unref(out.get());
        }
    }
    // The resampler is never flushed, so samples it still holds back are not counted; hence the
    // tolerance.
    EXPECT_NEAR(pulled, 44100, 100);
}

TEST(CaptionFilter, DrawsLogoFromAnyPath) {
    // A folder and file name with every character the graph syntax cares about.
    std::string folder = TestDir() + "/it's [a] b,c;d:e=f\\g";
    // The path holds no double quote, so double-quoting it is enough for the shell.
    ASSERT_EQ(RunShell("mkdir -p \"" + folder + "\""), 0);
    std::string logo = folder + "/lo'go.png";
    // Writes a single 16x16 white picture to that path.
    RunFfmpeg("-f lavfi -i color=white:s=16x16 -frames:v 1 \"" + logo + "\"");

    // The logo is overlaid at x 8, y 4 and covers x 8–23 and y 4–19 of the 64x48 frame, so (10,6)
    // falls inside it and (30,30) outside.
    CaptionFilter caption(Yuv(64, 48), logo, 8, 4);
    ASSERT_TRUE(caption.ready()) << caption.failedCall() << ": " << caption.errorText() << " in "
                                 << caption.errorSource();
    FramePtr black(CreateBlackFrame(64, 48, AV_PIX_FMT_YUV420P));
    black->pts = 0;
    FramePtr out = PushAndPull(caption, black.get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->format, AV_PIX_FMT_YUV420P);
    EXPECT_GT(PixelY(out.get(), 10, 6), 230);  // inside the logo
    EXPECT_EQ(PixelY(out.get(), 30, 30), 0);   // outside it

    // A plain name keeps the usual description.
    CaptionFilter plain(Yuv(64, 48), "/nowhere/logo.png", 8, 4);
    // The plain path appears single-quoted in a movie source, whose output is overlaid on the
    // input between the in and out labels.
    EXPECT_EQ(plain.description(), "movie='/nowhere/logo.png' [logo];[in][logo] overlay=8:4 [out]");
}

TEST(CaptionFilter, MissingLogoFailsWhenParsing) {
    CaptionFilter caption(Yuv(64, 48), TestDir() + "/missing.png", 0, 0);
    EXPECT_FALSE(caption.ready());
    // The missing file is expected to fail at parsing, with errorSource holding the parsed text,
    // which is the description itself.
    EXPECT_EQ(caption.failedCall(), "avfilter_graph_parse_ptr");
    EXPECT_EQ(caption.errorSource(), caption.description());
    EXPECT_NE(caption.errorCode(), 0);
    FramePtr black(CreateBlackFrame(64, 48, AV_PIX_FMT_YUV420P));
    EXPECT_FALSE(caption.pushFrame(black.get()));
}

TEST(FrameHelpers, BlackAndSilentFrames) {
    FramePtr black(CreateBlackFrame(6, 4, AV_PIX_FMT_YUV420P));
    ASSERT_TRUE(black);
    EXPECT_EQ(black->linesize[0], 6);  // alignment 1
    EXPECT_EQ(black->key_frame, 0);
    EXPECT_EQ(black->pict_type, AV_PICTURE_TYPE_NONE);
    // Every luma byte is 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelY(black.get(), x, y), 0);
    // Neutral chroma is 128. A 6x4 picture has 3x2 chroma planes, so each holds 6 bytes.
    for (int plane : {1, 2})
        for (int i = 0; i < 3 * 2; ++i) EXPECT_EQ(black->data[plane][i], 128);
    // A zero width gives no frame.
    EXPECT_FALSE(CreateBlackFrame(0, 4, AV_PIX_FMT_YUV420P));

    FramePtr silence(CreateSilentFrame(2, 44100, AV_SAMPLE_FMT_FLTP, 40));
    ASSERT_TRUE(silence);
    // 40 ms at 44100 Hz is 44100 × 40 / 1000 = 1764 samples per channel.
    EXPECT_EQ(silence->nb_samples, 1764);
    EXPECT_EQ(silence->ch_layout.nb_channels, 2);
    EXPECT_EQ(silence->ch_layout.u.mask, AV_CH_LAYOUT_STEREO);
    // The format is planar float, so each channel has its own plane of zeros.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 1764; ++i) ASSERT_EQ(reinterpret_cast<float*>(silence->data[channel])[i], 0.0f);
    FramePtr u8(CreateSilentFrame(1, 8000, AV_SAMPLE_FMT_U8, 10));
    ASSERT_TRUE(u8);
    EXPECT_EQ(u8->data[0][0], 0x80);  // unsigned silence is the midpoint
    // A zero duration gives no frame.
    EXPECT_FALSE(CreateSilentFrame(2, 44100, AV_SAMPLE_FMT_FLTP, 0));
}
