/*
 * Builds the black pictures and silent sound frames that fill gaps, opens codecs one at a time,
 * and turns framework error codes into text. Each frame builder holds its new frame in a FramePtr,
 * so every early return frees it. It then sets the format fields, gets a buffer, fills it, and
 * releases the frame to the caller. CreateSilentFrame only converts milliseconds into samples and
 * leaves the rest to CreateSilentSamples.
 */
#include "media/FrameHelpers.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <climits>
#include <cstring>
#include <mutex>

#include "media/FFmpegPtr.h"

namespace {

// YUV here means a format with neither the RGB nor the palette flag and at least three components,
// so one- or two-component gray formats do not count.
bool IsYuv(const AVPixFmtDescriptor* descriptor) {
    return descriptor && !(descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) &&
           descriptor->nb_components >= 3;
}

// Luma 0, chroma 128, alpha opaque; works for planar 8-bit YUV, the pipeline's formats.
void FillPlanarYuvBlack(AVFrame* frame, const AVPixFmtDescriptor* descriptor) {
    // Chroma rows round up: a height of 5 with log2_chroma_h 1 gives 3 rows.
    int chromaHeight = AV_CEIL_RSHIFT(frame->height, descriptor->log2_chroma_h);
    // The loop stops at the first plane without data, so a three-plane format never reaches plane
    // 3, the alpha plane.
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        bool chroma = plane == 1 || plane == 2;
        int rows = chroma ? chromaHeight : frame->height;
        uint8_t value = chroma ? 128 : (plane == 3 ? 255 : 0);
        // Each row is filled across its whole linesize, padding included, so the chroma width
        // never has to be worked out.
        for (int y = 0; y < rows; ++y)
            memset(frame->data[plane] + y * frame->linesize[plane], value, frame->linesize[plane]);
    }
}

}  // namespace

AVFrame* CreateBlackFrame(int width, int height, AVPixelFormat pixelFormat) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(pixelFormat);
    if (!descriptor || width <= 0 || height <= 0) return nullptr;
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = pixelFormat;
    // If the buffer cannot be allocated, FramePtr frees the bare frame on return.
    if (av_frame_get_buffer(frame.get(), 1) < 0) return nullptr;
    bool planar8BitYuv = IsYuv(descriptor) && (descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) &&
                         descriptor->comp[0].depth == 8;
    if (planar8BitYuv) {
        FillPlanarYuvBlack(frame.get(), descriptor);
    } else {
        // av_image_fill_black takes ptrdiff_t line sizes while the frame stores int, hence the
        // copy; full range asks for luma 0 in YUV formats, as in the planar path.
        ptrdiff_t linesizes[4];
        for (int i = 0; i < 4; ++i) linesizes[i] = frame->linesize[i];
        av_image_fill_black(frame->data, linesizes, pixelFormat, AVCOL_RANGE_JPEG, width, height);
    }
    // Cleared so that an encoder given this frame decides the picture type itself.
    frame->key_frame = 0;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    return frame.release();
}

AVFrame* CreateSilentFrame(int channels, int sampleRate, AVSampleFormat sampleFormat,
                           int64_t durationMs) {
    // The product sampleRate × durationMs must fit in 64 bits. For example, 48000 Hz and 20 ms
    // give 960 samples, while 100 Hz and 5 ms give 0 samples, which CreateSilentSamples turns into
    // null.
    if (sampleRate <= 0 || durationMs <= 0 || durationMs > INT64_MAX / sampleRate) return nullptr;
    return CreateSilentSamples(channels, sampleRate, sampleFormat, int64_t{sampleRate} * durationMs / 1000);
}

AVFrame* CreateSilentSamples(int channels, int sampleRate, AVSampleFormat sampleFormat, int64_t samples) {
    // nb_samples is an int, hence the INT_MAX limit.
    if (channels <= 0 || sampleRate <= 0 || samples <= 0 || samples > INT_MAX) return nullptr;
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    av_channel_layout_default(&frame->ch_layout, channels);
    frame->sample_rate = sampleRate;
    frame->format = sampleFormat;
    frame->nb_samples = static_cast<int>(samples);
    // Alignment 0 lets the framework choose the buffer alignment.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    // Zero bytes everywhere except unsigned 8-bit, whose silence is 0x80.
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, channels, sampleFormat);
    return frame.release();
}

int OpenCodec(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) {
    // A function-local static is initialised only once, even with concurrent first calls.
    static std::mutex codecOpenLock;  // protects every avcodec_open2 of the process
    std::lock_guard<std::mutex> hold(codecOpenLock);
    return avcodec_open2(context, codec, options);
}

std::string AvErrorText(int errorCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return text;
}
