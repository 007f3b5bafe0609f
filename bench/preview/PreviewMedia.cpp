/*
 * Makes the benchmark's two test clips from one lavfi filter graph and keeps them in a media
 * folder, so later runs reuse them. For the own clip, frames are read from the graph one by one.
 * Pictures go straight to an Mp4Writer with their timestamps. Sound goes through an AudioResampler
 * that is built from the first sound frame's format. The foreign clip comes from the ffmpeg
 * command, which writes a temporary file and then moves it to the kept name.
 */
#include "bench/preview/PreviewMedia.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/support/BenchSupport.h"
#include "media/AudioResampler.h"
#include "media/FFmpegReader.h"
#include "media/Mp4Writer.h"

namespace {

constexpr AVRational kScreenRate{30000, 1001};  // what the screen input delivers by default
constexpr AudioParams kRecordedSound{2, 44100, AV_SAMPLE_FMT_FLTP};
constexpr int kRecordedSoundBitRate = 44100;

// Two outputs: [out0] the picture, [out1] the sound (the device hands sound over interleaved).
std::string ScreenGraph(int seconds) {
    const std::string d = std::to_string(seconds);
    // Every source gets the same duration d, so the graph ends after `seconds`. The window moves
    // 40 px/s across, wrapping every 800 px, and 13 px/s down, wrapping every 300 px. At t=25 s,
    // for example, x = mod(1000,800) = 200 and y = 100 + mod(325,300) = 125.
    return "smptehdbars=s=1280x720:r=30000/1001:d=" + d + "[bg];testsrc2=s=480x270:r=30000/1001:d=" + d +
           "[win];[bg][win]overlay=x='mod(t*40,800)':y='100+mod(t*13,300)',format=yuv420p[out0];"
           "sine=f=440:r=44100:d=" + d + ",aformat=channel_layouts=stereo[out1]";
}

// Converted as the recorder converts what its devices give.
bool WriteSound(const FFmpegReader& source, int stream, AVFrame* frame, std::unique_ptr<AudioResampler>& resampler,
                Mp4Writer& writer) {
    const AVCodecContext* decoder = source.decoder(stream);
    // The resampler is built once, from the decoder's format at the first sound frame, and is
    // reused for every later frame.
    if (!resampler)
        resampler = std::make_unique<AudioResampler>(
            AudioParams{decoder->ch_layout.nb_channels, decoder->sample_rate, decoder->sample_fmt}, kRecordedSound);
    if (!resampler->pushFrame(frame)) return false;
    FramePtr converted(av_frame_alloc());
    // One pushed frame can yield zero or several converted frames, so this drains all that are
    // ready.
    while (resampler->pullFrame(converted.get())) {
        if (!writer.writeAudio(converted.get())) return false;
        av_frame_unref(converted.get());
    }
    return true;
}

bool WriteOwnRecording(const std::string& path, int seconds) {
    FFmpegReader source(ScreenGraph(seconds), av_find_input_format("lavfi"));
    if (!source.open(true)) {
        printf("the lavfi device could not open the picture source\n");
        return false;
    }
    const int videoStream = source.findStream(AVMEDIA_TYPE_VIDEO);
    Mp4Writer writer(path, 0);
    writer.setVideo({1280, 720, AV_PIX_FMT_YUV420P});
    writer.setFrameRate(kScreenRate);
    writer.setAudio(kRecordedSound, kRecordedSoundBitRate);
    writer.setFragmented(true);
    if (!writer.open()) {
        printf("the writer could not open %s\n", path.c_str());
        return false;
    }
    std::unique_ptr<AudioResampler> resampler;  // made for the first sound frame's format
    FramePtr frame(av_frame_alloc());
    for (;;) {
        const int stream = source.readFrame(frame.get());
        if (stream < 0) break;
        // Pictures keep the graph's own pts. Any stream that is not the picture stream is treated
        // as sound.
        const bool written = stream == videoStream ? writer.writeVideoAt(frame.get(), frame->pts)
                                                   : WriteSound(source, stream, frame.get(), resampler, writer);
        // The frame is released before the result is checked, so every path leaves it empty for
        // the next readFrame.
        av_frame_unref(frame.get());
        if (!written) {
            printf("the writer refused a %s frame (error %d)\n", stream == videoStream ? "picture" : "sound",
                   static_cast<int>(writer.error()));
            // A refused frame ends the clip: the writer is discarded, not closed.
            writer.discard();
            return false;
        }
    }
    if (writer.close()) return true;
    printf("the writer could not finish the file (error %d)\n", static_cast<int>(writer.error()));
    return false;
}

// The clip at this path, made by `make` when missing.
template <typename Make>
std::string Kept(const std::string& name, Make make) {
    const std::string path = BenchMediaFolder() + "/" + name;
    // Only the file's existence is checked. The seconds are in the name, so each length gets its
    // own clip.
    if (std::filesystem::exists(path)) return path;
    std::error_code error;
    // Errors are ignored here; a folder that cannot be made shows up as the maker failing to open
    // the path.
    std::filesystem::create_directories(BenchMediaFolder(), error);
    printf("making %s (once; kept for later runs)...\n", path.c_str());
    fflush(stdout);
    // Callers take an empty string to mean the clip could not be made.
    return make(path) ? path : std::string();
}

}  // namespace

std::string BenchMediaFolder() {
    const char* folder = getenv("QUILLCAST_BENCH_MEDIA");
    // An empty QUILLCAST_BENCH_MEDIA counts as unset.
    return folder && *folder ? folder : "/tmp/quillcast-bench-media";
}

std::string OwnRecording(int seconds) {
    return Kept("own-" + std::to_string(seconds) + "s.mp4",
                [&](const std::string& path) { return WriteOwnRecording(path, seconds); });
}

std::string ForeignRecording(int seconds) {
    return Kept("foreign-g300-" + std::to_string(seconds) + "s.mp4", [&](const std::string& path) {
        // The command writes under a temporary name. The mv runs only if the command succeeds, so
        // a file under the kept name is always complete.
        const std::string part = path + ".part.mp4";
        return RunCommand("ffmpeg -nostdin -v error -y -filter_complex \"" + ScreenGraph(seconds) +
                          "\" -map '[out0]' -map '[out1]' -c:v libx264 -g 300 -c:a aac '" + part + "'") &&
               RunCommand("mv '" + part + "' '" + path + "'");
    });
}
