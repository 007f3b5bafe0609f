/*
 * Builds a sound filter graph from a text description: an abuffer source taking
 * millisecond-stamped input, then the caller's optional filters, then aresample and aformat to the
 * output rate, format and default channel layout. The graph ends in an abuffersink pinned to that
 * same output. The constructor builds the graph at once, and createSource and createSink override
 * the FFmpegFilter hooks for the graph's two ends.
 */
#include "media/AudioResampler.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cinttypes>
#include <cstdio>

namespace {

std::string DefaultLayoutName(int channels) {
    AVChannelLayout layout;
    // The default layout for a channel count (2 channels is described as "stereo") names the
    // layout in the aformat and sink options.
    av_channel_layout_default(&layout, channels);
    char name[32] = {};
    av_channel_layout_describe(&layout, name, sizeof name);
    av_channel_layout_uninit(&layout);
    return name;
}

uint64_t DefaultLayoutMask(int channels) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    // Only a native-order layout has a bit mask; any other order puts 0 into the abuffer
    // arguments.
    uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    av_channel_layout_uninit(&layout);
    return mask;
}

const char* SampleFormatName(AVSampleFormat format) {
    const char* name = av_get_sample_fmt_name(format);
    return name ? name : "none";
}

}  // namespace

AudioResampler::AudioResampler(const AudioParams& input, const AudioParams& output, std::string filtersBefore)
    : input_(input), output_(output), filtersBefore_(std::move(filtersBefore)) {
    build(makeDescription());
}

AVRational AudioResampler::outputTimeBase() const {
    // Before the graph is ready, one tick per output sample is assumed, with 1 standing in for a
    // zero or negative rate so the denominator is never 0.
    if (!ready() || !sink()) return {1, output_.sampleRate > 0 ? output_.sampleRate : 1};
    return av_buffersink_get_time_base(sink());
}

std::string AudioResampler::makeDescription() const {
    char description[128];
    snprintf(description, sizeof description, "aresample=%d,aformat=sample_fmts=%s:channel_layouts=%s",
             output_.sampleRate, SampleFormatName(output_.sampleFormat),
             DefaultLayoutName(output_.channels).c_str());
    // The caller's filters run first on the input and are joined to the conversion by a comma, as
    // in "volume=3dB,aresample=48000,aformat=...".
    return filtersBefore_.empty() ? std::string(description) : filtersBefore_ + "," + description;
}

bool AudioResampler::createSink(AVFilterContext** slot, AVFilterGraph* graph, int) {
    if (avfilter_graph_create_filter(slot, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                     nullptr, graph) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot create audio buffer sink\n");
        *slot = nullptr;
        return false;
    }
    // Each list ends with a terminator (AV_SAMPLE_FMT_NONE, or -1 for rates) that
    // av_opt_set_int_list uses to find its length.
    const AVSampleFormat formats[] = {output_.sampleFormat, AV_SAMPLE_FMT_NONE};
    if (av_opt_set_int_list(*slot, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot set output sample format\n");
        return false;
    }
    if (av_opt_set(*slot, "ch_layouts", DefaultLayoutName(output_.channels).c_str(),
                   AV_OPT_SEARCH_CHILDREN) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot set output channel layout\n");
        return false;
    }
    const int rates[] = {output_.sampleRate, -1};
    if (av_opt_set_int_list(*slot, "sample_rates", rates, -1, AV_OPT_SEARCH_CHILDREN) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot set output sample rate\n");
        return false;
    }
    return true;
}

bool AudioResampler::createSource(AVFilterContext** slot, AVFilterGraph* graph, int) {
    char arguments[512];
    // Every reader and capturer stamps frames in milliseconds.
    snprintf(arguments, sizeof arguments,
             "sample_rate=%d:sample_fmt=%s:channel_layout=0x%" PRIx64 ":time_base=1/1000",
             input_.sampleRate, SampleFormatName(input_.sampleFormat), DefaultLayoutMask(input_.channels));
    // This is stored before the filter is created, so sourceArguments() reports what the input was
    // given even when creation fails.
    sourceArguments_ = arguments;
    int result = avfilter_graph_create_filter(slot, avfilter_get_by_name("abuffer"), "in", arguments,
                                              nullptr, graph);
    if (result < 0) {
        recordError(result, arguments, "avfilter_graph_create_filter");
        return false;
    }
    return true;
}
