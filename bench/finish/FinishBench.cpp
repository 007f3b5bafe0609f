// What finishing a recording costs at stop: the fragmented file written while recording is
// copied into a regular MP4 with its index first. Made here for a long 1280x720 recording
// (one minute of ffmpeg's own encoding, repeated by stream copy into one fragmented file
// laid out as the recorder writes it), then finished as Mp4Writer::close does.
//
//   bench_finish [MINUTES] [KBIT_PER_S]     defaults: 60 minutes at 1500 kbit/s
//
// The figures are with the file in the page cache, as it is right after recording; a cold
// disk reads the source once more.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "bench/support/BenchSupport.h"
#include "media/Mp4Remux.h"
#include "platform/OutputFile.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Megabytes(const std::string& path) { return static_cast<double>(fs::file_size(path)) / (1 << 20); }

// A fragmented file of `minutes` minutes at about kbps kbit/s, as the recorder lays it out.
bool MakeRecording(const std::string& folder, int minutes, int kbps, std::string* path) {
    const std::string minute = folder + "/minute.mp4";
    const std::string rate = std::to_string(kbps) + "k";
    if (!RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=60 "
                    "-f lavfi -i sine=f=440:r=44100:d=60 -c:v libx264 -preset ultrafast -tune zerolatency "
                    "-g 120 -b:v " + rate + " -maxrate " + rate + " -bufsize " + rate +
                    " -c:a aac -b:a 64k '" + minute + "'"))
        return false;
    const std::string list = folder + "/minutes.txt";
    {
        std::ofstream out(list);
        for (int i = 0; i < minutes; ++i) out << "file '" << minute << "'\n";
    }
    *path = folder + "/recording.mp4";
    return RunCommand("ffmpeg -nostdin -v error -y -f concat -safe 0 -i '" + list + "' -c copy "
                      "-movflags frag_keyframe+empty_moov+delay_moov+default_base_moof "
                      "-frag_duration 500000 '" + *path + "'");
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
    const int kbps = argc > 2 ? std::atoi(argv[2]) : 1500;
    av_log_set_level(AV_LOG_ERROR);
    const std::string home = MakeBenchHome();
    if (home.empty() || minutes <= 0 || kbps <= 0) return 1;
    const std::string folder = home + "/finish";
    fs::create_directories(folder);
    printf("Making a %d-minute 1280x720 recording at %d kbit/s...\n", minutes, kbps);
    fflush(stdout);
    std::string recording;
    if (!MakeRecording(folder, minutes, kbps, &recording)) {
        fprintf(stderr, "ffmpeg could not make the recording\n");
        return 1;
    }
    // Once through, so that the source is in the page cache as it is after recording.
    RunCommand("cat '" + recording + "' > /dev/null");

    const std::string regular = folder + "/regular.mp4";
    OutputFile target;
    if (target.create(regular) != 0) return 1;
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    const int result = RemuxToRegularMp4(recording, target, regular);
    const double wall = Seconds(start);
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    if (result != 0) {
        fprintf(stderr, "the regular copy failed (%d)\n", result);
        return 1;
    }

    const auto ffmpegStart = Clock::now();
    RunCommand("ffmpeg -nostdin -v error -y -i '" + recording + "' -c copy -movflags +faststart '" + folder +
               "/ffmpeg.mp4'");
    const double ffmpegWall = Seconds(ffmpegStart);

    printf("Fragmented recording: %.0f MiB; regular copy: %.0f MiB (%+.2f%%)\n", Megabytes(recording),
           Megabytes(regular), 100 * (Megabytes(regular) / Megabytes(recording) - 1));
    printf("Finishing at stop: %.2f s wall, %.2f s CPU (%.0f MiB/s of recording), %.3f s per recorded minute\n",
           wall, cpu, Megabytes(recording) / wall, wall / minutes);
    printf("ffmpeg -c copy -movflags +faststart on the same file: %.2f s wall\n", ffmpegWall);
    fs::remove_all(home);
    return 0;
}
