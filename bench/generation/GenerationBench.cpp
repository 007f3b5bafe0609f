// Generates a 1280x720 lesson from made-up material with EditTask: an intro picture, a
// screen recording (1080p30: code scrolling, a moving pointer, a playing video, 48 kHz mono
// sound), a gap, a camera-like clip (4:3 25 fps, 44.1 kHz stereo), an outro picture and a
// logo. It runs once with the encoder settings generation used before ("veryslow",
// "zerolatency", crf 18) and once with today's, and each time the same job with one ffmpeg
// command using the same encoder settings, scaling, padding and overlay. For each it prints
// wall and CPU seconds, the real-time factor, the size and the SSIM against the same
// project rendered losslessly (ours by EditTask, ffmpeg's by ffmpeg), and where our CPU
// time went, by thread (x264's threads are started by, and named after, "gen/task"; the
// decoders' by "lane/prepare").
//   cmake --build build --target bench_generation && build/bench/generation/bench_generation [seconds [both|new|old [keep]]]
// 600 seconds is a 10-minute lesson ("new" leaves out the old settings' long run); "keep"
// leaves the material and the outputs in the temporary folder.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench/support/BenchSupport.h"
#include "bench/support/TaskWaiter.h"
#include "editor/EditTask.h"
#include "media/MediaHelpers.h"
#include "media/Mp4Writer.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string g_dir;  // the bench's own temporary folder

bool Ffmpeg(const std::string& arguments) { return RunCommand("ffmpeg -nostdin -v error -y " + arguments); }

std::string Path(const std::string& name) { return g_dir + "/" + name; }

std::string Seconds(int ms) { return std::to_string(ms / 1000.0); }

// Lengths of the project's parts, ms.
struct Plan {
    int intro, clipA, gap, clipB, outro;
    int total() const { return intro + clipA + gap + clipB + outro; }
};

Plan PlanFor(int seconds) {
    const int total = seconds * 1000;
    Plan plan{total / 20, total / 3, total / 12, total / 3, 0};
    plan.outro = total - plan.intro - plan.clipA - plan.gap - plan.clipB;
    return plan;
}

// Lines of code to scroll through, as a screen recording of an editor shows them.
bool WriteCode(const std::string& path) {
    std::ofstream out(path);
    for (int i = 0; i < 240; ++i) {
        out << "int step" << i << "(const std::vector<int>& values, int limit) {\n"
            << "    // keep the running total below the limit: " << i * 37 % 101 << "\n"
            << "    return std::accumulate(values.begin(), values.end(), " << i << ") % limit;\n"
            << "}\n\n";
    }
    return static_cast<bool>(out);
}

// Material of 20 s, repeated by copying up to the length the plan needs: drawing the
// screen costs far more than the generation of it would.
bool MakeMaterial(const Plan& plan) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    const std::string screen =
        "color=c=0xf4f4f4:s=1920x1080:r=30:d=20,drawtext=fontfile=" + font + ":textfile='" + Path("code.txt") +
        "':expansion=none:fontsize=26:fontcolor=0x202020:line_spacing=10:x=60:y=40-mod(t*45\\,7000)[s];"
        "testsrc2=s=640x360:r=30:d=20[v];color=c=black:s=14x22:r=30:d=20[c];[s][v]overlay=1220:640[o];"
        "[o][c]overlay=x='900+500*sin(t*0.7)':y='500+300*sin(t*1.1)'";
    auto loop = [](const std::string& from, const std::string& to, int ms) {
        return Ffmpeg("-stream_loop -1 -i '" + Path(from) + "' -t " + Seconds(ms) + " -c copy '" + Path(to) + "'");
    };
    return WriteCode(Path("code.txt")) &&
           Ffmpeg("-f lavfi -i \"" + screen + "\" -f lavfi -i sine=f=440:r=48000:d=20 -c:v libx264 -preset veryfast "
                  "-g 60 -c:a aac -ac 1 '" + Path("screen20.mp4") + "'") &&
           Ffmpeg("-f lavfi -i testsrc=s=640x480:r=25:d=20 -f lavfi -i sine=f=660:r=44100:d=20 -c:v libx264 "
                  "-preset veryfast -g 50 -c:a aac -ac 2 '" + Path("camera20.mp4") + "'") &&
           loop("screen20.mp4", "a.mp4", plan.clipA) && loop("camera20.mp4", "b.mp4", plan.clipB) &&
           Ffmpeg("-f lavfi -i \"color=c=0x204080:s=1280x720,drawtext=fontfile=" + font +
                  ":text=Lesson:fontsize=96:fontcolor=white:x=(w-tw)/2:y=(h-th)/2\" -frames:v 1 '" +
                  Path("intro.png") + "'") &&
           Ffmpeg("-f lavfi -i testsrc2=s=1024x768 -frames:v 1 '" + Path("outro.png") + "'") &&
           Ffmpeg("-f lavfi -i color=c=red:s=200x100 -frames:v 1 '" + Path("logo.png") + "'");
}

EditItem MakeProject(const Plan& plan, const std::string& name) {
    EditInfo info;
    auto lane = std::make_unique<MediaLane>("bench", 1, 1);
    int at = 0;
    lane->insertFragment(*EditFragment::makeFragment({Path("intro.png"), 1, 0, 40, 1}, at, 0, plan.intro));
    at += plan.intro;
    lane->insertFragment(*EditFragment::makeFragment({Path("a.mp4"), 1, 1, plan.clipA, 0}, at, 0, plan.clipA));
    at += plan.clipA + plan.gap;
    lane->insertFragment(*EditFragment::makeFragment({Path("b.mp4"), 1, 1, plan.clipB, 0}, at, 0, plan.clipB));
    at += plan.clipB;
    lane->insertFragment(*EditFragment::makeFragment({Path("outro.png"), 1, 0, 40, 1}, at, 0, plan.outro));
    info.Lanes.push_back(std::move(lane));
    CaptionItem logo;
    logo.Path = Path("logo.png");
    logo.Position = 1;  // top right
    info.Caption = logo;
    EditItem item(1, &info);
    item.OutputDir = g_dir;
    item.Name = name;
    item.Resolution = "1280*720";
    return item;
}

// CPU seconds of this process's threads by name, read from /proc every 50 ms while a job
// runs; a thread that ends counts up to its last reading.
class ThreadCpuSampler {
public:
    ThreadCpuSampler() : thread_([this] { run(); }) {}
    ~ThreadCpuSampler() { stop(); }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    std::map<std::string, double> byName() {
        std::map<std::string, double> sums;
        for (const auto& [tid, entry] : last_) sums[entry.first] += entry.second;
        return sums;
    }

private:
    void run() {
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        while (running_) {
            if (DIR* tasks = opendir("/proc/self/task")) {
                while (dirent* entry = readdir(tasks)) {
                    if (entry->d_name[0] == '.') continue;
                    std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
                    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
                    const size_t open = text.find('('), close = text.rfind(')');
                    if (open == std::string::npos || close == std::string::npos) continue;
                    std::istringstream rest(text.substr(close + 2));
                    std::string field;
                    long long utime = 0, stime = 0;
                    for (int i = 3; i <= 15 && rest >> field; ++i) {
                        if (i == 14) utime = std::atoll(field.c_str());
                        if (i == 15) stime = std::atoll(field.c_str());
                    }
                    last_[std::atoi(entry->d_name)] = {text.substr(open + 1, close - open - 1), (utime + stime) / tick};
                }
                closedir(tasks);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::atomic<bool> running_{true};
    std::map<int, std::pair<std::string, double>> last_;  // by thread id; the sampler's own
    std::thread thread_;
};

struct Result {
    double wallS = 0, cpuS = 0;
    uintmax_t bytes = 0;
    std::string frames;
    double ssim = 0;
    std::map<std::string, double> threads;  // CPU s by thread name (ours only)
};

uintmax_t Bytes(const std::string& path) {
    std::error_code error;
    uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : bytes;
}

std::string Frames(const std::string& path) {
    return CaptureCommand("ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
                          "-of default=nw=1:nk=1 '" + path + "'");
}

double Ssim(const std::string& path, const std::string& reference) {
    const std::string out = CaptureCommand("ffmpeg -nostdin -i '" + path + "' -i '" + reference +
                                           "' -lavfi '[0:v][1:v]ssim' -f null - 2>&1 | grep -o 'All:[0-9.]*'");
    return out.size() > 4 ? std::atof(out.c_str() + 4) : 0;
}

bool RunOurs(const Plan& plan, const std::string& name, const VideoEncoderSettings& settings, Result* result) {
    EditItem item = MakeProject(plan, name);
    TaskWaiter waiter;
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    const Clock::time_point start = Clock::now();
    ThreadCpuSampler sampler;
    bool ok;
    {
        EditTask task(item);
        task.setVideoEncoderSettings(settings);
        task.addStatusChangedListener(&waiter);
        task.execute(1);
        ok = waiter.wait();
    }
    result->wallS = std::chrono::duration<double>(Clock::now() - start).count();
    sampler.stop();
    result->cpuS = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    result->threads = sampler.byName();
    result->bytes = Bytes(item.GetOutputPath());
    result->frames = Frames(item.GetOutputPath());
    return ok;
}

std::string EncoderArguments(const VideoEncoderSettings& settings) {
    std::string arguments = "-c:v libx264 -preset " + settings.preset + " -profile:v " + settings.profile +
                            " -crf " + std::to_string(settings.crf) + " -g 120 -qmin 12 -qmax 62";
    if (settings.lowLatency) arguments += " -tune zerolatency";
    if (settings.bFrames >= 0) arguments += " -bf " + std::to_string(settings.bFrames);
    for (const auto& [option, value] : settings.options) arguments += " -" + option + " " + value;
    return arguments;
}

// The same job for the ffmpeg command: the parts scaled to fit and padded, joined, the
// logo overlaid where FitOverlayRect puts it, and the sound in the generation's format.
// Pictures go on the writer's grid, 30 per second (the highest clip rate): "-r 30" with
// variable timing keeps at most one picture per period, and x264 weighs each as one
// period, as the writer's encoder does. Left alone, the joined clips have no common rate
// and ffmpeg would hand x264 its 1/1000000 time base, so that every picture weighed 10 ms
// (the shortest x264 counts) and got a coarser quantiser.
std::string FfmpegJob(const Plan& plan, const OverlayRect& logo, const VideoEncoderSettings& settings,
                      const std::string& output) {
    const std::string fit = "scale=960:720,pad=1280:720:160:0:black,setsar=1";
    const std::string sound = "aresample=44100,aformat=sample_fmts=fltp:channel_layouts=stereo";
    const std::string graph =
        "[0:v]format=yuv420p,setsar=1[vi];"
        "[1:v]scale=1280:720,setsar=1[v0];"
        "color=c=black:s=1280x720:r=25:d=" + Seconds(plan.gap) + ",format=yuv420p,setsar=1[vg];"
        "[2:v]" + fit + "[v1];"
        "[3:v]" + fit + ",format=yuv420p[v2];"
        "[vi][v0][vg][v1][v2]concat=n=5:v=1:a=0[vc];"
        "[4:v]scale=" + std::to_string(logo.width()) + ":" + std::to_string(logo.height()) + "[logo];"
        "[vc][logo]overlay=" + std::to_string(logo.left) + ":" + std::to_string(logo.top) + ",format=yuv420p[v];"
        "anullsrc=r=44100:cl=stereo,atrim=duration=" + Seconds(plan.intro) + "[ai];"
        "[1:a]" + sound + "[a0];"
        "anullsrc=r=44100:cl=stereo,atrim=duration=" + Seconds(plan.gap) + "[ag];"
        "[2:a]" + sound + "[a1];"
        "anullsrc=r=44100:cl=stereo,atrim=duration=" + Seconds(plan.outro) + "[ap];"
        "[ai][a0][ag][a1][ap]concat=n=5:v=0:a=1[a]";
    return "-loop 1 -framerate 25 -t " + Seconds(plan.intro) + " -i '" + Path("intro.png") + "' -i '" + Path("a.mp4") +
           "' -i '" + Path("b.mp4") + "' -loop 1 -framerate 25 -t " + Seconds(plan.outro) + " -i '" +
           Path("outro.png") + "' -i '" + Path("logo.png") + "' -filter_complex '" + graph +
           "' -map '[v]' -map '[a]' -fps_mode vfr -r 30 " + EncoderArguments(settings) +
           " -pix_fmt yuv420p -c:a aac -b:a 44100 -ac 2 -ar 44100 '" + output + "'";
}

bool RunTheirs(const Plan& plan, const VideoEncoderSettings& settings, const std::string& output, Result* result) {
    const OverlayRect logo = FitOverlayRect(1, 2, 2, 10, 1280, 720, 200, 100);
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    const Clock::time_point start = Clock::now();
    if (!Ffmpeg(FfmpegJob(plan, logo, settings, output))) return false;
    result->wallS = std::chrono::duration<double>(Clock::now() - start).count();
    result->cpuS = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    result->bytes = Bytes(output);
    result->frames = Frames(output);
    return true;
}

// x264 without loss (which only the High 4:4:4 profile allows), as fast as it goes.
VideoEncoderSettings Lossless() {
    return {"ultrafast", "high444", -1, false, -1, {{"qp", "0"}, {"qmin", "0"}}};
}

// What generation used before: the best preset with live streaming's "zerolatency".
VideoEncoderSettings OldSettings() { return {"veryslow", "high", 18, true, -1, {}}; }

std::string Describe(const VideoEncoderSettings& settings) {
    std::string text = settings.preset + ", " + settings.profile + ", crf " + std::to_string(settings.crf).substr(0, 4);
    if (settings.lowLatency) text += ", zerolatency";
    if (settings.bFrames >= 0) text += ", bframes " + std::to_string(settings.bFrames);
    for (const auto& [option, value] : settings.options) text += ", " + option + "=" + value;
    return text;
}

void PrintThreads(const Result& result) {
    double total = 0;
    for (const auto& [name, seconds] : result.threads) total += seconds;
    std::printf("    CPU by thread:");
    for (const auto& [name, seconds] : result.threads)
        if (seconds >= 0.05) std::printf("  %s %.1f s (%.0f%%)", name.c_str(), seconds, 100 * seconds / total);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(4, std::atoi(argv[1])) : 60;
    const std::string which = argc > 2 ? argv[2] : "both";
    const bool keep = argc > 3 && std::string(argv[3]) == "keep";
    av_log_set_level(AV_LOG_ERROR);
    g_dir = MakeBenchHome();  // also holds the cache folder of the scaled logo
    if (g_dir.empty()) return 1;

    const Plan plan = PlanFor(seconds);
    std::printf("making %d s of material in %s\n", seconds, g_dir.c_str());
    if (!MakeMaterial(plan)) {
        std::fprintf(stderr, "ffmpeg could not make the material\n");
        return 1;
    }
    std::printf("project: %d s, 1280x720: intro picture, screen recording 1080p30, gap, camera-like 480p25, "
                "outro picture, logo; %ld cores, load average %s\n",
                seconds, sysconf(_SC_NPROCESSORS_ONLN), CaptureCommand("cut -d' ' -f1-3 /proc/loadavg").c_str());

    Result oursReference, theirsReference;
    if (!RunOurs(plan, "lossless", Lossless(), &oursReference) ||
        !RunTheirs(plan, Lossless(), Path("theirs-lossless.mp4"), &theirsReference)) {
        std::fprintf(stderr, "the lossless references failed\n");
        return 1;
    }

    struct Column {
        const char* label;
        VideoEncoderSettings settings;
        Result ours, theirs;
    };
    std::vector<Column> columns;
    if (which != "new") columns.push_back({"before", OldSettings(), {}, {}});
    if (which != "old") columns.push_back({"now", Mp4Writer::SettingsFor(EditTask::kWriterQuality), {}, {}});
    for (Column& column : columns) {
        const std::string ours = std::string("ours-") + column.label;
        const std::string theirs = Path(std::string("theirs-") + column.label + ".mp4");
        if (!RunOurs(plan, ours, column.settings, &column.ours) || !RunTheirs(plan, column.settings, theirs, &column.theirs)) {
            std::fprintf(stderr, "the %s run failed\n", column.label);
            return 1;
        }
        column.ours.ssim = Ssim(Path(ours + ".mp4"), Path("lossless.mp4"));
        column.theirs.ssim = Ssim(theirs, Path("theirs-lossless.mp4"));
    }

    const double videoS = plan.total() / 1000.0;
    for (const Column& column : columns) {
        std::printf("\n%s: %s\n", column.label, Describe(column.settings).c_str());
        for (const auto& [who, result] : {std::pair<const char*, const Result&>{"EditTask", column.ours},
                                          std::pair<const char*, const Result&>{"ffmpeg  ", column.theirs}}) {
            std::printf("  %s %7.1f s wall %7.1f s CPU  %5.2fx real time  %s frames  %8.2f MB  SSIM %.6f\n", who,
                        result.wallS, result.cpuS, videoS / result.wallS, result.frames.c_str(),
                        result.bytes / 1e6, result.ssim);
        }
        std::printf("  ratio ours/ffmpeg: %.3f wall, %.3f CPU\n", column.ours.wallS / column.theirs.wallS,
                    column.ours.cpuS / column.theirs.cpuS);
        PrintThreads(column.ours);
    }
    if (columns.size() == 2) {
        const Result& before = columns[0].ours;
        const Result& now = columns[1].ours;
        std::printf("\nnow against before: %.2fx faster (wall), SSIM %+.6f, size %+.1f%%\n", before.wallS / now.wallS,
                    now.ssim - before.ssim, 100.0 * (double(now.bytes) - double(before.bytes)) / double(before.bytes));
    }
    std::printf("lossless references: EditTask %.1f s wall, ffmpeg %.1f s wall; peak memory %ld MB\n",
                oursReference.wallS, theirsReference.wallS, PeakMegabytes(RUSAGE_SELF));

    if (keep) {
        std::printf("kept %s\n", g_dir.c_str());
        return 0;
    }
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
    return 0;
}
