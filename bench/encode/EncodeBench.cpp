// How fast the media pipeline turns 1080p pictures into H.264 at each quality level, and
// how fast it converts them: live recording needs 25 frames/s at quality 0 on one thread.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/log.h>
}

#include "media/FFmpegReader.h"
#include "media/Mp4Writer.h"
#include "media/VideoScaler.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// 50 frames at 25 frames/s is two seconds of video per quality level.
constexpr int kFrames = 50;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// kFrames moving test pictures in YUV 4:2:0, converted from BGRx as a recording would.
std::vector<FramePtr> MakePictures(double* convertFps) {
    // The "lavfi" input format comes from libavdevice, so av_find_input_format finds it only after
    // this registration.
    avdevice_register_all();
    // The screen grabber delivers BGRx pictures.
    FFmpegReader source("testsrc2=s=1920x1080:r=25,format=bgr0", av_find_input_format("lavfi"));
    std::vector<FramePtr> pictures;
    if (!source.open(true)) return pictures;
    AVCodecContext* decoder = source.decoder(0);
    // Source and target sizes match here, so the scaler only changes the pixel format from BGRx to
    // YUV 4:2:0.
    VideoScaler scaler({decoder->width, decoder->height, decoder->pix_fmt},
                       {kWidth, kHeight, AV_PIX_FMT_YUV420P});
    FramePtr raw(av_frame_alloc());
    double convertSeconds = 0;
    // Stops after kFrames pictures or when readFrame gives a negative result.
    while (static_cast<int>(pictures.size()) < kFrames && source.readFrame(raw.get()) >= 0) {
        auto start = Clock::now();
        FramePtr picture(av_frame_alloc());
        // A picture is kept only when both push and pull succeed, so fewer than kFrames pictures
        // can come back.
        if (scaler.pushFrame(raw.get()) && scaler.pullFrame(picture.get())) pictures.push_back(std::move(picture));
        // Only allocation and conversion are timed, not reading, so convertFps measures the scaler
        // alone.
        convertSeconds += Seconds(start);
        // Releases the frame's buffers so that raw can take the next readFrame.
        av_frame_unref(raw.get());
    }
    *convertFps = pictures.size() / convertSeconds;
    return pictures;
}

double EncodeFps(const std::vector<FramePtr>& pictures, int quality, const std::string& path) {
    Mp4Writer writer(path, quality);
    writer.setVideo({kWidth, kHeight, AV_PIX_FMT_YUV420P});
    // A writer that cannot open reports 0 frames/s.
    if (!writer.open()) return 0;
    auto start = Clock::now();
    // Timestamps are spaced 40 apart; at 25 frames/s one frame lasts 40 ms.
    for (size_t i = 0; i < pictures.size(); ++i) writer.writeVideoAt(pictures[i].get(), i * 40);
    // close is inside the timed span, so the time to flush the encoder's buffered frames counts.
    writer.close();
    double fps = pictures.size() / Seconds(start);
    // The same path serves every quality level, and the file is deleted after each run.
    std::filesystem::remove(path);
    return fps;
}

}  // namespace

int main() {
    av_log_set_level(AV_LOG_ERROR);
    double convertFps = 0;
    std::vector<FramePtr> pictures = MakePictures(&convertFps);
    // The source could not be opened, or it produced no converted picture.
    if (pictures.empty()) {
        fprintf(stderr, "could not make test pictures\n");
        return 1;
    }
    std::string path = (std::filesystem::temp_directory_path() / "qc-bench-encode.mp4").string();
    printf("%dx%d, %zu frames\n", kWidth, kHeight, pictures.size());
    printf("BGRx to YUV 4:2:0 (VideoScaler): %.1f frames/s\n", convertFps);
    for (int quality : {0, 1, 2})
        printf("H.264 quality %d (Mp4Writer):   %.1f frames/s\n", quality, EncodeFps(pictures, quality, path));
    return 0;
}
