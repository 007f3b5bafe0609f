#pragma once
// One small filter graph with one input ("in") and one output ("out"). Subclasses build a
// fixed description from a few numbers in their constructor; construction never fails, the
// outcome is in ready() and the error fields.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

#include <string>
#include <vector>

#include "media/FFmpegPtr.h"

// Used by one thread at a time.
class FFmpegFilter {
public:
    virtual ~FFmpegFilter();
    FFmpegFilter(const FFmpegFilter&) = delete;
    FFmpegFilter& operator=(const FFmpegFilter&) = delete;

    // Feeds a frame to the input; the caller keeps the frame and its data (pts stays
    // readable after the push). Null marks the end of the input. False when refused or when
    // the graph is not ready.
    bool pushFrame(AVFrame* frame);
    // The same, handing the frame's data to the graph (the frame is left empty): a filter
    // that draws on the picture does so in place instead of on a copy, unless the data is
    // shared with other frames.
    bool giveFrame(AVFrame* frame);
    // Fills the caller's frame with the next output frame; false when there is none yet.
    bool pullFrame(AVFrame* frame);

    bool ready() const { return ready_; }
    int errorCode() const { return errorCode_; }
    const std::string& errorText() const { return errorText_; }
    // The description or source arguments that failed.
    const std::string& errorSource() const { return errorSource_; }
    // "avfilter_graph_parse_ptr", "avfilter_graph_config" or "avfilter_graph_create_filter".
    const std::string& failedCall() const { return failedCall_; }
    // The graph description this filter was built from.
    const std::string& description() const { return description_; }

    AVFilterContext* source() const { return sources_.empty() ? nullptr : sources_[0]; }
    AVFilterContext* sink() const { return sinks_.empty() ? nullptr : sinks_[0]; }

protected:
    FFmpegFilter();
    // Builds the graph between the ends made by createSource and createSink. Called once by
    // the most derived constructor.
    void build(const std::string& description);
    void recordError(int code, const std::string& source, const char* call);

    // Each creates one end of the graph into *slot; false on failure.
    virtual bool createSink(AVFilterContext** slot, AVFilterGraph* graph, int index) = 0;
    virtual bool createSource(AVFilterContext** slot, AVFilterGraph* graph, int index) = 0;

private:
    bool linkEnds(AVFilterInOut** graphInputs, AVFilterInOut** graphOutputs);

    std::vector<AVFilterContext*> sinks_;    // owned by graph_
    std::vector<AVFilterContext*> sources_;  // owned by graph_
    FilterGraphPtr graph_;
    bool ready_ = false;
    int errorCode_ = 0;
    std::string errorText_;
    std::string errorSource_;
    std::string failedCall_;
    std::string description_;
};
