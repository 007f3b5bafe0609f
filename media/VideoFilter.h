#pragma once
// A picture graph: a "buffer" input of the input format (time base 1/1: callers carry
// timestamps themselves) and a "buffersink" output restricted to the output pixel format.
#include "media/FFmpegFilter.h"
#include "media/MediaParams.h"

class VideoFilter : public FFmpegFilter {
public:
    const VideoParams& input() const { return input_; }
    const VideoParams& output() const { return output_; }

protected:
    VideoFilter(const VideoParams& input, const VideoParams& output);
    bool createSink(AVFilterContext** slot, AVFilterGraph* graph, int index) override;
    bool createSource(AVFilterContext** slot, AVFilterGraph* graph, int index) override;

private:
    VideoParams input_;
    VideoParams output_;
};
