// Generates a 1280x720 project from made-up material (a 1080p 30 fps clip with 48 kHz mono
// sound, a 4:3 25 fps clip with 44.1 kHz stereo sound, a gap, a 4:3 picture, a logo) with
// EditTask, then the same job with one ffmpeg command using the same encoder settings,
// scaling, padding and overlay, and prints both wall times, CPU seconds and the ratio.
// Both outputs put the pictures on a 30 fps grid, the highest clip rate (ffmpeg: -fps_mode
// vfr -r 30), so the 30 fps clip keeps every picture and the 25 fps one keeps its own.
//   cmake --build build --target bench_generation && build/bench/generation/bench_generation [seconds [keep]]
// "keep" leaves the material and both outputs in the temporary folder.
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "bench/support/BenchSupport.h"
#include "editor/EditTask.h"
#include "media/MediaHelpers.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string g_dir;  // the bench's own temporary folder

bool Ffmpeg(const std::string& arguments) {
    return RunCommand("ffmpeg -nostdin -v error -y " + arguments);
}

std::string Path(const std::string& name) { return g_dir + "/" + name; }

// Lengths of the project's parts, ms.
struct Plan {
    int clipA, gap, clipB, picture;
    int total() const { return clipA + gap + clipB + picture; }
};

Plan PlanFor(int seconds) {
    int total = seconds * 1000;
    Plan plan{total / 3, total / 12, total / 3, 0};
    plan.picture = total - plan.clipA - plan.gap - plan.clipB;
    return plan;
}

bool MakeMaterial(const Plan& plan) {
    auto s = [](int ms) { return std::to_string(ms / 1000.0); };
    return Ffmpeg("-f lavfi -i testsrc2=s=1920x1080:r=30:d=" + s(plan.clipA) + " -f lavfi -i sine=f=440:r=48000:d=" +
                  s(plan.clipA) + " -c:v libx264 -preset veryfast -g 60 -c:a aac -ac 1 '" + Path("a.mp4") + "'") &&
           Ffmpeg("-f lavfi -i testsrc=s=640x480:r=25:d=" + s(plan.clipB) + " -f lavfi -i sine=f=660:r=44100:d=" +
                  s(plan.clipB) + " -c:v libx264 -preset veryfast -g 50 -c:a aac -ac 2 '" + Path("b.mp4") + "'") &&
           Ffmpeg("-f lavfi -i testsrc2=s=1024x768 -frames:v 1 '" + Path("picture.png") + "'") &&
           Ffmpeg("-f lavfi -i color=c=red:s=200x100 -frames:v 1 '" + Path("logo.png") + "'");
}

EditItem MakeProject(const Plan& plan) {
    EditInfo info;
    auto lane = std::make_unique<MediaLane>("bench", 1, 1);
    int at = 0;
    lane->insertFragment(*EditFragment::makeFragment({Path("a.mp4"), 1, 1, plan.clipA, 0}, at, 0, plan.clipA));
    at += plan.clipA + plan.gap;
    lane->insertFragment(*EditFragment::makeFragment({Path("b.mp4"), 1, 1, plan.clipB, 0}, at, 0, plan.clipB));
    at += plan.clipB;
    lane->insertFragment(*EditFragment::makeFragment({Path("picture.png"), 1, 0, 40, 1}, at, 0, plan.picture));
    info.Lanes.push_back(std::move(lane));
    CaptionItem logo;
    logo.Path = Path("logo.png");
    logo.Position = 1;  // top right
    info.Caption = logo;
    EditItem item(1, &info);
    item.OutputDir = g_dir;
    item.Name = "ours";
    item.Resolution = "1280*720";
    return item;
}

class Waiter : public StatusChangedListener<long long> {
public:
    void onCompleted() override { end(true); }
    void onFailed(const char*) override { end(false); }
    bool wait() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return done_; });
        return ok_;
    }

private:
    void end(bool ok) {
        std::lock_guard lock(mutex_);
        done_ = true;
        ok_ = ok;
        ended_.notify_all();
    }
    std::mutex mutex_;  // protects done_ and ok_
    std::condition_variable ended_;
    bool done_ = false;
    bool ok_ = false;
};

// The same job for the ffmpeg command: the parts scaled to fit and padded, joined, the
// logo overlaid where FitOverlayRect puts it, and the sound in the generation's format.
// Pictures go on the writer's grid, 30 per second (the highest clip rate): "-r 30" with
// variable timing keeps at most one picture per period, and x264 weighs each as one period
// for its constant quality under "zerolatency" (no look-ahead), as the writer's encoder
// does. Left alone, the joined clips have no common rate and ffmpeg would hand x264 its
// 1/1000000 time base, so that every picture weighed 10 ms (the shortest x264 counts) and
// got a coarser quantiser: a smaller, quicker file than crf 18 asks for.
std::string FfmpegJob(const Plan& plan, const OverlayRect& logo) {
    auto s = [](int ms) { return std::to_string(ms / 1000.0); };
    std::string fit = "scale=960:720,pad=1280:720:160:0:black,setsar=1";
    std::string sound = "aresample=44100,aformat=sample_fmts=fltp:channel_layouts=stereo";
    std::string graph =
        "[0:v]scale=1280:720,setsar=1[v0];"
        "color=c=black:s=1280x720:r=25:d=" + s(plan.gap) + ",format=yuv420p,setsar=1[vg];"
        "[1:v]" + fit + "[v1];"
        "[2:v]" + fit + ",format=yuv420p[v2];"
        "[v0][vg][v1][v2]concat=n=4:v=1:a=0[vc];"
        "[3:v]scale=" + std::to_string(logo.width()) + ":" + std::to_string(logo.height()) + "[logo];"
        "[vc][logo]overlay=" + std::to_string(logo.left) + ":" + std::to_string(logo.top) + ",format=yuv420p[v];"
        "[0:a]" + sound + "[a0];"
        "anullsrc=r=44100:cl=stereo,atrim=duration=" + s(plan.gap) + "[ag];"
        "[1:a]" + sound + "[a1];"
        "anullsrc=r=44100:cl=stereo,atrim=duration=" + s(plan.picture) + "[ap];"
        "[a0][ag][a1][ap]concat=n=4:v=0:a=1[a]";
    return "-i '" + Path("a.mp4") + "' -i '" + Path("b.mp4") + "' -loop 1 -framerate 25 -t " + s(plan.picture) +
           " -i '" + Path("picture.png") + "' -i '" + Path("logo.png") + "' -filter_complex '" + graph +
           "' -map '[v]' -map '[a]' -fps_mode vfr -r 30 "
           "-c:v libx264 -preset veryslow -profile:v high -crf 18 -tune zerolatency -g 120 -qmin 12 -qmax 62 "
           "-pix_fmt yuv420p -c:a aac -b:a 44100 -ac 2 -ar 44100 '" +
           Path("theirs.mp4") + "'";
}

std::string Frames(const std::string& path) {
    return CaptureCommand("ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
                   "-of default=nw=1:nk=1 '" + path + "'");
}

uintmax_t Kilobytes(const std::string& path) {
    std::error_code error;
    uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : bytes / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(4, std::atoi(argv[1])) : 60;
    av_log_set_level(AV_LOG_ERROR);
    g_dir = MakeBenchHome();  // also holds the cache folder of the scaled logo
    if (g_dir.empty()) return 1;

    const Plan plan = PlanFor(seconds);
    std::printf("making %d s of material in %s\n", seconds, g_dir.c_str());
    if (!MakeMaterial(plan)) {
        std::fprintf(stderr, "ffmpeg could not make the material\n");
        return 1;
    }

    EditItem item = MakeProject(plan);
    Waiter waiter;
    double cpuBefore = CpuSeconds(RUSAGE_SELF);
    Clock::time_point start = Clock::now();
    bool ok;
    {
        EditTask task(item);
        task.addStatusChangedListener(&waiter);
        task.execute(1);
        ok = waiter.wait();
    }
    double ours = std::chrono::duration<double>(Clock::now() - start).count();
    double oursCpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    if (!ok) {
        std::fprintf(stderr, "EditTask failed\n");
        return 1;
    }

    OverlayRect logo = FitOverlayRect(1, 2, 2, 10, 1280, 720, 200, 100);
    double childrenBefore = CpuSeconds(RUSAGE_CHILDREN);
    start = Clock::now();
    if (!Ffmpeg(FfmpegJob(plan, logo))) {
        std::fprintf(stderr, "the ffmpeg job failed\n");
        return 1;
    }
    double theirs = std::chrono::duration<double>(Clock::now() - start).count();
    double theirsCpu = CpuSeconds(RUSAGE_CHILDREN) - childrenBefore;

    std::printf("project: %d s, 1280x720, 2 clips (1080p30, 480p25), gap, picture, logo\n", seconds);
    std::printf("EditTask: %7.2f s wall, %7.2f s CPU, %s video frames, %ju kB, peak %ld MB\n", ours, oursCpu,
                Frames(item.GetOutputPath()).c_str(), Kilobytes(item.GetOutputPath()), PeakMegabytes(RUSAGE_SELF));
    std::printf("ffmpeg:   %7.2f s wall, %7.2f s CPU, %s video frames, %ju kB, peak %ld MB (largest child)\n",
                theirs, theirsCpu, Frames(Path("theirs.mp4")).c_str(), Kilobytes(Path("theirs.mp4")),
                PeakMegabytes(RUSAGE_CHILDREN));
    std::printf("ratio ours/ffmpeg: %.3f (wall), %.3f (CPU)\n", ours / theirs, oursCpu / theirsCpu);

    if (argc > 2 && std::string(argv[2]) == "keep") {
        std::printf("kept %s\n", g_dir.c_str());
        return 0;
    }
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
    return 0;
}
