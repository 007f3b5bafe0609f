/*
 * Implements the media test helpers. They make media with the ffmpeg command, read every frame
 * back, take channel 0 samples as floats, probe or decode a written file through the shell, and
 * lower the process's file-size limit for a scope.
 */
#include "tests/media/MediaTestUtil.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

#include <sys/resource.h>

#include "media/FFmpegReader.h"
#include "platform/OutputFile.h"

namespace {
// The encoders' statistics would bury the test output.
const int kQuietFramework = (av_log_set_level(AV_LOG_ERROR), 0);
}  // namespace

std::string MakeMedia(const std::string& name, const std::string& arguments) {
    // The name is single-quoted for the shell, so it must not contain a single quote.
    RunFfmpeg(arguments + " '" + name + "'");
    return TestDir() + "/" + name;
}

std::vector<ReadFrameRecord> ReadAllFrames(FFmpegReader& reader) {
    std::vector<ReadFrameRecord> frames;
    FramePtr frame(av_frame_alloc());
    // readFrame returns a stream index, negative at the end. Unreferencing after each record lets
    // the frame be reused.
    for (int stream; (stream = reader.readFrame(frame.get())) >= 0;) {
        frames.push_back({stream, frame->pts, frame->nb_samples});
        av_frame_unref(frame.get());
    }
    return frames;
}

std::vector<float> ChannelSamples(const AVFrame* frame) {
    std::vector<float> samples;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    // In planar data, data[0] holds channel 0 alone. Packed data interleaves the channels, so
    // channel 0 is every nb_channels-th value.
    const int step = av_sample_fmt_is_planar(format) ? 1 : frame->ch_layout.nb_channels;
    for (int i = 0; i < frame->nb_samples; ++i) {
        // Maps S16P and FLTP to S16 and FLT, so one case covers both layouts. S16 values divided
        // by 32768 land in [-1, 1).
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16:
            samples.push_back(reinterpret_cast<const int16_t*>(frame->data[0])[i * step] / 32768.0f);
            break;
        case AV_SAMPLE_FMT_FLT:
            samples.push_back(reinterpret_cast<const float*>(frame->data[0])[i * step]);
            break;
        default:
            ADD_FAILURE() << "sample format not handled by the test: " << frame->format;
            return samples;
        }
    }
    return samples;
}

std::string StreamSummary(const std::string& path) {
    std::string out = CaptureShell("ffprobe -v error -show_entries stream=codec_name,id -of csv=p=0 '" +
                                   path + "'");
    std::string summary;
    // For example, "h264,0x1\naac,0x2\n" becomes "h264,0x1|aac,0x2".
    for (char c : out) {
        if (c == '\n') summary += '|';
        else if (c != '\r') summary += c;
    }
    if (!summary.empty() && summary.back() == '|') summary.pop_back();
    return summary;
}

bool DecodesCleanly(const std::string& path) {
    // Errors go to stderr, which is redirected into the captured text; the decoded output goes to
    // the null muxer.
    return CaptureShell("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1").empty();
}

FileSizeLimit::FileSizeLimit(long long bytes) {
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; this call comes
    // before the limit is lowered.
    TreatFileSizeLimitAsWriteError();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    saved_ = limit.rlim_cur;
    // Only the soft limit changes; the hard limit stays as it was.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    // The current limits are read again so that only the soft limit is put back.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(saved_);
    setrlimit(RLIMIT_FSIZE, &limit);
}
