/*
 * Supplies the two ends that every picture graph shares: a buffer source described from the input
 * size and pixel format, and a buffer sink limited to the output pixel format. Both creators
 * ignore their index argument.
 */
#include "media/VideoFilter.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstdio>

VideoFilter::VideoFilter(const VideoParams& input, const VideoParams& output)
    : input_(input), output_(output) {}

bool VideoFilter::createSink(AVFilterContext** slot, AVFilterGraph* graph, int) {
    int result = avfilter_graph_create_filter(slot, avfilter_get_by_name("buffersink"), "out",
                                              nullptr, nullptr, graph);
    if (result < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot create video buffer sink\n");
        *slot = nullptr;
        return false;
    }
    // The list ends with AV_PIX_FMT_NONE, the terminator that av_opt_set_int_list looks for, so
    // the sink accepts only the one output format.
    const AVPixelFormat formats[] = {output_.pixelFormat, AV_PIX_FMT_NONE};
    if (av_opt_set_int_list(*slot, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot set output pixel format\n");
        return false;
    }
    return true;
}

bool VideoFilter::createSource(AVFilterContext** slot, AVFilterGraph* graph, int) {
    char arguments[512];
    // The pixel format is passed as its enum number, while the time base and aspect are fixed at
    // 1/1.
    snprintf(arguments, sizeof arguments, "video_size=%dx%d:pix_fmt=%d:time_base=1/1:pixel_aspect=1/1",
             input_.width, input_.height, static_cast<int>(input_.pixelFormat));
    int result = avfilter_graph_create_filter(slot, avfilter_get_by_name("buffer"), "in",
                                              arguments, nullptr, graph);
    if (result < 0) {
        recordError(result, arguments, "avfilter_graph_create_filter");
        return false;
    }
    return true;
}
