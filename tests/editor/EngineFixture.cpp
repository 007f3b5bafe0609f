/*
 * Turns a decoded frame into the FrameRecord the tests compare, and decides whether it is blank. A
 * picture counts as blank only if it is YUV420P with every luma byte 0 and every chroma byte 128.
 * Sound counts as blank only if every byte of its sample data is zero.
 */
#include "tests/editor/EngineFixture.h"

#include <algorithm>

namespace {

// Only the first `columns` bytes of each row are checked, because linesize can include padding
// past the visible width.
bool PlaneIs(const AVFrame* frame, int plane, int rows, int columns, uint8_t value) {
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
        if (std::any_of(row, row + columns, [value](uint8_t b) { return b != value; })) return false;
    }
    return true;
}

bool IsBlack(const AVFrame* frame) {
    if (frame->format != AV_PIX_FMT_YUV420P) return false;
    // Chroma planes are half size, rounded up: a width of 161 gives 81 chroma columns.
    int chromaWidth = (frame->width + 1) / 2, chromaHeight = (frame->height + 1) / 2;
    return PlaneIs(frame, 0, frame->height, frame->width, 0) &&
           PlaneIs(frame, 1, chromaHeight, chromaWidth, 128) &&
           PlaneIs(frame, 2, chromaHeight, chromaWidth, 128);
}

bool IsSilent(const AVFrame* frame) {
    int bytes = av_samples_get_buffer_size(nullptr, 1, frame->nb_samples,
                                           static_cast<AVSampleFormat>(frame->format), 1);
    int planes = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format))
                     ? frame->ch_layout.nb_channels : 1;
    if (!av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format))) bytes *= frame->ch_layout.nb_channels;
    for (int p = 0; p < planes; ++p) {
        const uint8_t* data = frame->extended_data[p];
        if (std::any_of(data, data + bytes, [](uint8_t b) { return b != 0; })) return false;
    }
    return true;
}

}  // namespace

FrameRecord RecordOf(const AVFrame* frame) {
    FrameRecord record;
    // Only sound frames carry a sample rate above zero, so this separates sound from pictures.
    record.audio = frame->sample_rate > 0;
    record.pts = frame->pts;
    record.duration = frame->pkt_duration;
    record.samples = frame->nb_samples;
    record.width = frame->width;
    record.height = frame->height;
    record.format = frame->format;
    record.blank = record.audio ? IsSilent(frame) : IsBlack(frame);
    return record;
}
