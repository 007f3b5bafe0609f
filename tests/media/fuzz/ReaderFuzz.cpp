// Arbitrary bytes as a media file: probing, opening, reading a few frames and seeking must
// fail cleanly or succeed, never crash, hang or leak.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "media/FFmpegReader.h"
#include "store/VideoInfo.h"

namespace {

// Keeps the demuxers to the local file: a playlist among the inputs must not reach out.
class LocalReader : public FFmpegReader {
public:
    using FFmpegReader::FFmpegReader;

protected:
    AVDictionary* inputOptions() const override {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        return options;
    }
};

const std::string& InputPath() {
    static const std::string path = "/tmp/qc-reader-fuzz-" + std::to_string(getpid()) + ".bin";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    FILE* file = fopen(InputPath().c_str(), "wb");
    if (!file) return 0;
    fwrite(data, 1, size, file);
    fclose(file);

    LocalReader reader(InputPath(), nullptr);
    reader.probeInfo();
    if (!reader.open(true)) return 0;
    reader.findStream(AVMEDIA_TYPE_VIDEO);
    FramePtr frame(av_frame_alloc());
    for (int i = 0; i < 8 && reader.readFrame(frame.get()) >= 0; ++i) av_frame_unref(frame.get());
    FramePtr sought(reader.seekTo(size % 2000));
    return 0;
}
