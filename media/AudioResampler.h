#pragma once
// Converts sound between sample rates, sample formats and channel counts (default layout
// of each count). Frames go in with pts in milliseconds and come out with pts in
// outputTimeBase() (one tick per output sample), the resampler's delay accounted for.
#include "media/FFmpegFilter.h"
#include "media/MediaParams.h"

class AudioResampler : public FFmpegFilter {
public:
    // filtersBefore: a chain of the framework's sound filters run on the input before it
    // is converted ("volume=3dB,alimiter=..."); empty for none.
    AudioResampler(const AudioParams& input, const AudioParams& output, std::string filtersBefore = {});

    const AudioParams& input() const { return input_; }
    const AudioParams& output() const { return output_; }
    AVRational outputTimeBase() const;
    // The arguments of the "abuffer" input, e.g.
    // "sample_rate=48000:sample_fmt=s16:channel_layout=0x4:time_base=1/1000".
    const std::string& sourceArguments() const { return sourceArguments_; }

protected:
    bool createSink(AVFilterContext** slot, AVFilterGraph* graph, int index) override;
    bool createSource(AVFilterContext** slot, AVFilterGraph* graph, int index) override;

private:
    std::string makeDescription() const;

    AudioParams input_;
    AudioParams output_;
    std::string filtersBefore_;
    std::string sourceArguments_;
};
