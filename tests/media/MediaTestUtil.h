#pragma once
// Helpers of the media tests: small media made with the ffmpeg command, frames read back.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "media/FFmpegPtr.h"
#include "tests/support/TestEnv.h"

class FFmpegReader;

// Runs ffmpeg with "<inputs> <outputOptions> <TestDir()/name>" and returns the full path.
std::string MakeMedia(const std::string& name, const std::string& arguments);

struct ReadFrameRecord {
    int stream;
    int64_t ptsMs;
    int samples;  // 0 for pictures
};
// Every frame readFrame gives until the end.
std::vector<ReadFrameRecord> ReadAllFrames(FFmpegReader& reader);

// The samples of channel 0 of a planar or packed 16-bit/float audio frame, as floats.
std::vector<float> ChannelSamples(const AVFrame* frame);

// Probes a written file: "codec_name,id" of each stream, e.g. "h264,0x1|aac,0x2".
std::string StreamSummary(const std::string& path);
// True when ffmpeg decodes the whole file without printing an error.
bool DecodesCleanly(const std::string& path);

// Lowers the file-size limit for the life of the object, so that writes beyond it fail as
// on a full disk (the test runs in its own process).
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long saved_ = 0;  // the soft limit before
};

// Waits until the condition holds, up to five seconds.
template <class Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}
