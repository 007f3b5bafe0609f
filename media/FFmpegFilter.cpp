/*
 * Builds a filter graph with one input and one output. linkEnds creates the subclass's sink and
 * source contexts and wraps them in link lists named "out" and "in". build hands those lists and
 * the description to the parser, then configures the graph. The push, give and pull methods move
 * frames through the finished graph. Each failing step records its code, text, source and call
 * name and leaves ready_ false, so every frame method refuses.
 */
#include "media/FFmpegFilter.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "media/FrameHelpers.h"

namespace {

constexpr int kEndCount = 1;  // every graph of the program has one input and one output

// Appends an entry to a filter-graph link list; false when out of memory.
bool AppendEnd(AVFilterInOut** list, AVFilterInOut** last, const char* name,
               AVFilterContext* context, int padIndex) {
    // The entry joins the list before the name copy is checked, so after a failed av_strdup the
    // list still holds it and is freed by build's owner.
    AVFilterInOut* entry = avfilter_inout_alloc();
    if (!entry) return false;
    entry->name = av_strdup(name);
    entry->filter_ctx = context;
    entry->pad_idx = padIndex;
    entry->next = nullptr;
    if (*last) (*last)->next = entry;
    else *list = entry;
    *last = entry;
    return entry->name != nullptr;
}

}  // namespace

FFmpegFilter::FFmpegFilter()
    : sinks_(kEndCount, nullptr), sources_(kEndCount, nullptr), graph_(avfilter_graph_alloc()) {}

FFmpegFilter::~FFmpegFilter() = default;

void FFmpegFilter::recordError(int code, const std::string& source, const char* call) {
    errorCode_ = code;
    // The stored text is cut to at most 1023 characters.
    errorText_ = AvErrorText(code).substr(0, 1023);
    errorSource_ = source;
    failedCall_ = call;
}

bool FFmpegFilter::linkEnds(AVFilterInOut** graphInputs, AVFilterInOut** graphOutputs) {
    AVFilterInOut* lastInput = nullptr;
    AVFilterInOut* lastOutput = nullptr;
    for (int i = 0; i < kEndCount; ++i) {
        // The result is not checked here; a sink left null is caught in build before parsing.
        createSink(&sinks_[i], graph_.get(), i);
        // Sinks go into the graph's inputs list because the description's open "out" label must
        // feed them; sources go into the outputs list for "in".
        if (!AppendEnd(graphInputs, &lastInput, "out", sinks_[i], i)) return false;
    }
    for (int i = 0; i < kEndCount; ++i) {
        if (!createSource(&sources_[i], graph_.get(), i)) return false;
        if (!AppendEnd(graphOutputs, &lastOutput, "in", sources_[i], i)) return false;
    }
    return true;
}

void FFmpegFilter::build(const std::string& description) {
    description_ = description;
    // A failed graph allocation is recorded as out of memory under the parse call's name.
    if (!graph_) {
        recordError(AVERROR(ENOMEM), description, "avfilter_graph_parse_ptr");
        return;
    }
    AVFilterInOut* inputs = nullptr;   // the graph's open inputs: our sink
    AVFilterInOut* outputs = nullptr;  // the graph's open outputs: our source
    bool linked = linkEnds(&inputs, &outputs);
    // These owners free both lists on every return below, including when linking stopped halfway.
    FilterInOutPtr inputsOwner(inputs);
    FilterInOutPtr outputsOwner(outputs);
    if (!linked) return;
    // A missing sink would make the parser link to nothing; fail the parse step instead.
    for (AVFilterContext* sink : sinks_) {
        if (!sink) {
            recordError(AVERROR(EINVAL), description, "avfilter_graph_parse_ptr");
            return;
        }
    }
    // The parser consumes the lists and may hand back what is left, so ownership is given up for
    // the call and taken back right after it.
    inputs = inputsOwner.release();
    outputs = outputsOwner.release();
    int result = avfilter_graph_parse_ptr(graph_.get(), description.c_str(), &inputs, &outputs, nullptr);
    inputsOwner.reset(inputs);
    outputsOwner.reset(outputs);
    if (result < 0) {
        recordError(result, description, "avfilter_graph_parse_ptr");
        return;
    }
    result = avfilter_graph_config(graph_.get(), nullptr);
    if (result < 0) {
        recordError(result, description, "avfilter_graph_config");
        return;
    }
    // Set only after configuration succeeds, which is what enables the frame methods.
    ready_ = true;
}

bool FFmpegFilter::pushFrame(AVFrame* frame) {
    if (!ready_) return false;
    // KEEP_REF makes the source take its own reference, so the caller's frame stays intact; a null
    // frame signals the end of input.
    return av_buffersrc_add_frame_flags(sources_[0], frame, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

bool FFmpegFilter::giveFrame(AVFrame* frame) {
    if (!ready_) return false;
    // With no flags the frame's references move into the graph and the caller's frame is reset.
    return av_buffersrc_add_frame_flags(sources_[0], frame, 0) >= 0;
}

bool FFmpegFilter::pullFrame(AVFrame* frame) {
    if (!ready_) return false;
    // Every negative result, such as EAGAIN when more input is needed or EOF after the end, comes
    // back as false with no distinction.
    return av_buffersink_get_frame(sinks_[0], frame) >= 0;
}
