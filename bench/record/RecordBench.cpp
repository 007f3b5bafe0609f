// Records the screen (with a test pattern moving on it) and the sine microphone with
// DSRecorder, then the same with the ffmpeg command, and prints for both the frames written
// per second, frames missing or duplicated (from the file's timestamps) and CPU seconds.
// The ffmpeg command keeps x11grab's timestamps (-fps_mode passthrough) instead of evening
// them out by dropping and repeating frames, so that both files are judged alike, and gets
// input queues long enough not to drop frames on a busy machine; -g 120 and yuv420p match the
// recorder's encoder.
// Run inside the test desktop:  scripts/test-env.sh build/bench/record/bench_record [seconds]
// (600 seconds gives the stop time of a 10-minute recording). With --load anywhere among
// the arguments (also with --pip), another process keeps one core busy with a fixed task
// through both recordings:  scripts/test-env.sh build/bench/record/bench_record --load [seconds]
// Also prints what fragmenting the file for crash safety costs. The microphone and the computer's sound mixed, next to
// the ffmpeg command's amix, taking turns:
//   scripts/test-env.sh build/bench/record/bench_record --mixed [seconds] [rounds]
// What a kill at a random moment loses:  scripts/test-env.sh build/bench/record/bench_record --kills [count]
// The camera laid into the screen, next to ffmpeg's overlay:
//   scripts/test-env.sh build/bench/record/bench_record --pip [seconds]
// Peak memory of a whole-screen recording of a detailed, moving 3840x2160 desktop (an X
// server of that size is started for it; the encoder cannot keep up there on two cores):
//   build/bench/record/bench_record --4k [seconds]
// Wayland mode: the screen alone through the screen-cast portal while the pattern plays in
// a Wayland window, with the same figures and CPU seconds per recorded minute:
//   scripts/wayland-env.sh build/bench/record/bench_record --wayland [seconds]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "core/BroadcastCenter.h"
#include "core/BroadcastReceiver.h"
#include "media/CaptureDevices.h"
#include "record/DSRecorder.h"
#include "record/RecordingRecovery.h"

namespace {

std::string SineMicrophone() {
    std::vector<std::string> devices;
    ListCaptureDevices(devices, DeviceKind::Audio);
    for (const std::string& name : devices)
        if (name.find("Sine") != std::string::npos) return name;
    return "";
}

// x11grab's own frame rate when none is asked for (NTSC), which both recordings keep.
constexpr double kScreenFps = 30000.0 / 1001.0;

struct Figures {
    int frames = 0;
    double spanSeconds = 0;  // from the first frame's time to one interval after the last
    double framesPerSecond = 0;
    int missing = 0;     // frames the screen delivered at its rate in that span but not written
    int duplicated = 0;  // frames whose time does not come after the previous one
    double maxGapMs = 0;
    double cpuSeconds = 0;
};

// Frame figures from the video packets' timestamps. Both files keep the capture times, so a
// frame captured late and the next one captured at once show as jitter, not as a loss; what
// counts as lost is a frame fewer than the span holds at the screen's rate.
Figures Analyse(const std::string& path, double cpuSeconds) {
    Figures figures;
    figures.cpuSeconds = cpuSeconds;
    std::vector<double> times;
    std::string out = CaptureCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time "
                              "-of csv=p=0 '" + path + "'");
    for (char* p = out.data(); *p;) {
        char* end;
        double t = strtod(p, &end);
        if (end == p) { ++p; continue; }
        times.push_back(t);
        p = end;
    }
    figures.frames = static_cast<int>(times.size());
    if (times.size() < 2) return figures;
    for (size_t i = 1; i < times.size(); ++i) {
        double delta = times[i] - times[i - 1];
        if (delta <= 0) ++figures.duplicated;
        figures.maxGapMs = std::max(figures.maxGapMs, delta * 1000);
    }
    std::sort(times.begin(), times.end());
    figures.spanSeconds = times.back() - times.front() + 1 / kScreenFps;
    figures.framesPerSecond = figures.frames / figures.spanSeconds;
    figures.missing =
        static_cast<int>(std::lround(figures.spanSeconds * kScreenFps)) - figures.frames;
    return figures;
}

void Print(const char* name, const Figures& f) {
    printf("%-10s %7d %7.2f %9.2f %8d %11d %11.0f %7.2f %12.2f\n", name, f.frames, f.spanSeconds,
           f.framesPerSecond, f.missing, f.duplicated, f.maxGapMs, f.cpuSeconds,
           f.frames ? f.cpuSeconds * 1000 / f.frames : 0.0);
}

void PrintHeader() {
    printf("%-10s %7s %7s %9s %8s %11s %11s %7s %12s\n", "", "frames", "span s", "frames/s",
           "missing", "duplicated", "max gap ms", "CPU s", "CPU ms/frame");
}

// The ffmpeg command recording the screen (input 0) and the given further inputs and
// filters for `seconds`, encoded as the recorder encodes; its figures and CPU seconds.
Figures RecordWithFfmpeg(const std::string& moreInputs, int seconds, const std::string& path) {
    double childrenBefore = CpuSeconds(RUSAGE_CHILDREN);
    std::string command = "ffmpeg -nostdin -v error -y -thread_queue_size 512 -f x11grab -i '" +
                          std::string(getenv("DISPLAY")) + "' " + moreInputs + " -t " +
                          std::to_string(seconds) +
                          " -c:v libx264 -preset ultrafast -profile:v baseline -tune zerolatency"
                          " -crf 18 -g 120 -pix_fmt yuv420p -fps_mode passthrough"
                          " -c:a aac -ar 44100 -ac 2 '" + path + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
    return Analyse(path, CpuSeconds(RUSAGE_CHILDREN) - childrenBefore);
}

// Starts the recorder, records `seconds` and waits until it has finished and deleted itself;
// the file's figures and the CPU seconds it took. False when it does not start (it is
// deleted then).
bool RecordWithQuillcast(DSRecorder* recorder, const std::string& path, int seconds, Figures* figures) {
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    if (!recorder->start()) {
        fprintf(stderr, "start failed: %s\n", recorder->errorMessage.c_str());
        delete recorder;
        return false;
    }
    recorder->resume();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    recorder->stop();
    DSRecorder::waitUntilAllFinished(60000);
    *figures = Analyse(path, CpuSeconds(RUSAGE_SELF) - cpuBefore);
    return true;
}

// Another process keeping one core busy for as long as the object lives: the same sum over
// a small buffer again and again, so that every run meets the same load.
class BusyCore {
public:
    BusyCore() {
        child_ = fork();
        if (child_ != 0) return;
        std::vector<uint32_t> buffer(16384, 1);
        volatile uint32_t sink = 0;
        for (;;) {
            uint32_t sum = 0;
            for (uint32_t& value : buffer) sum = (sum ^ (value += sum)) * 16777619u;
            sink = sink + sum;
        }
    }
    ~BusyCore() {
        if (child_ <= 0) return;
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    pid_t child_ = -1;
};

// A test pattern playing in a window, so that the screen changes every frame.
pid_t StartMovingPicture() {
    std::string pid = CaptureCommand("ffplay -loglevel quiet -an -noborder -left 300 -top 200 -f lavfi "
                              "-i testsrc2=s=1280x720:r=30 >/dev/null 2>&1 & echo $!");
    return static_cast<pid_t>(atoi(pid.c_str()));
}

void PrintPerMinute(const Figures& f) {
    if (f.spanSeconds > 0)
        printf("CPU s per recorded minute: %.2f\n", f.cpuSeconds * 60 / f.spanSeconds);
}

int RecordWaylandScreen(int seconds) {
    if (!getenv("WAYLAND_DISPLAY")) {
        fprintf(stderr, "needs the Wayland desktop: run through scripts/wayland-env.sh\n");
        return 1;
    }
    std::string dir = MakeBenchHome();
    if (dir.empty()) return 1;
    std::string pid = CaptureCommand("SDL_VIDEODRIVER=wayland ffplay -loglevel quiet -an -f lavfi "
                                     "-i testsrc2=s=1280x720:r=30 >/dev/null 2>&1 & echo $!");
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const std::string path = dir + "/wayland.mp4";
    Figures figures;
    if (!RecordWithQuillcast(new DSRecorder(path, "", ""), path, seconds, &figures)) return 1;
    if (atoi(pid.c_str()) > 0) kill(atoi(pid.c_str()), SIGTERM);

    printf("Wayland screen through the screen-cast portal, %d s\n", seconds);
    PrintHeader();
    Print("Quillcast", figures);
    PrintPerMinute(figures);
    std::filesystem::remove_all(dir);
    return 0;
}

// When the recording history last announced a new recording.
class ListedClock : public BroadcastReceiver {
public:
    ListedClock() { BroadcastCenter::instance().Register(this, RecordHistoryChanged); }
    ~ListedClock() override { BroadcastCenter::instance().Unregister(this); }
    void OnReceive(BroadcastFilter, void*) override { listedAt_ = std::chrono::steady_clock::now(); }
    double secondsSince(std::chrono::steady_clock::time_point start) const {
        return std::chrono::duration<double>(listedAt_.load() - start).count();
    }

private:
    std::atomic<std::chrono::steady_clock::time_point> listedAt_{};
};

struct StopTimes {
    double listedSeconds;    // until the file is finished and in the record history
    double finishedSeconds;  // until every device is closed and the recorder gone
};

// What crash safety costs: the bytes fragmenting adds (against the same packets in one
// plain MP4) and how long a stop takes, sound's short wait included.
void PrintFragmentCost(const std::string& path, double spanSeconds, const StopTimes& stop) {
    const std::string plain = path + ".plain.mp4";
    if (!RunCommand("ffmpeg -nostdin -v error -y -i '" + path + "' -c copy '" + plain + "'") ||
        spanSeconds <= 0)
        return;
    const double fragmented = static_cast<double>(std::filesystem::file_size(path));
    const double extra = fragmented - static_cast<double>(std::filesystem::file_size(plain));
    printf("Fragmenting: %.0f extra bytes per recorded minute (%.2f%% of the file)\n",
           extra * 60 / spanSeconds, 100 * extra / fragmented);
    printf("Stop: file finished and listed after %.2f s, every device closed after %.2f s\n",
           stop.listedSeconds, stop.finishedSeconds);
}

// The microphone and the computer's sound mixed, next to the ffmpeg command mixing the
// same two inputs with amix; a tone plays to the speakers throughout. The two take turns for
// `rounds` rounds: the CPU time of one run swings by a fifth on this machine, so the median
// of the rounds' ratios is the figure to read.
int RecordMixedSound(int seconds, int rounds, const std::string& microphone) {
    std::string dir = MakeBenchHome();
    if (dir.empty()) return 1;
    pid_t mover = StartMovingPicture();
    RunCommand("SDL_AUDIODRIVER=pulseaudio ffplay -nodisp -autoexit -loglevel quiet -f lavfi -i "
               "sine=frequency=1000:duration=" + std::to_string(rounds * (2 * seconds + 10)) +
               " >/dev/null 2>&1 &");
    std::this_thread::sleep_for(std::chrono::seconds(1));

    printf("Screen 1920x1080 + sine microphone + computer's sound mixed, %d s each\n", seconds);
    PrintHeader();
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        const std::string ours = dir + "/mixed-" + std::to_string(round) + ".mp4";
        auto* recorder = new DSRecorder(ours, microphone, "");
        recorder->secondAudioDeviceName = kSoundOutputDeviceName;
        Figures ourFigures;
        if (!RecordWithQuillcast(recorder, ours, seconds, &ourFigures)) return 1;

        Figures ffmpegFigures = RecordWithFfmpeg(
            "-thread_queue_size 512 -f pulse -i default -thread_queue_size 512 -f pulse -i @DEFAULT_MONITOR@"
            " -filter_complex '[1:a][2:a]amix=inputs=2:normalize=0[a]' -map 0:v -map '[a]'",
            seconds, dir + "/ffmpeg-amix-" + std::to_string(round) + ".mp4");
        Print("Quillcast", ourFigures);
        Print("ffmpeg", ffmpegFigures);
        if (ffmpegFigures.cpuSeconds > 0) ratios.push_back(ourFigures.cpuSeconds / ffmpegFigures.cpuSeconds);
    }
    if (mover > 0) kill(mover, SIGTERM);
    RunCommand("pkill -f 'sine=frequency=1000:duration' >/dev/null 2>&1");
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        printf("CPU ratio Quillcast/ffmpeg: median %.2f of %zu rounds (%.2f to %.2f)\n",
               ratios[ratios.size() / 2], ratios.size(), ratios.front(), ratios.back());
    }
    std::filesystem::remove_all(dir);
    return 0;
}

// The screen with a 640x480 test-pattern camera laid into its bottom-right corner (a
// quarter of the width) and the sine microphone, next to ffmpeg's overlay of the same.
int RecordPictureInPicture(int seconds, const std::string& microphone) {
    std::string dir = MakeBenchHome();
    if (dir.empty()) return 1;
    const char camera[] = "Bench Camera";
    const std::string pattern = "testsrc2=size=640x480:rate=30,realtime";
    CaptureInput input;
    input.formatName = "lavfi";
    input.url = pattern;
    RegisterCaptureSource(camera, DeviceKind::Video, input);
    pid_t mover = StartMovingPicture();
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const std::string ours = dir + "/pip.mp4";
    auto* recorder = new DSRecorder(ours, microphone, camera);
    recorder->pipCorner = 2;
    recorder->pipOffsetXPercent = 2;
    recorder->pipOffsetYPercent = 2;
    recorder->pipWidthPercent = 25;
    Figures ourFigures;
    if (!RecordWithQuillcast(recorder, ours, seconds, &ourFigures)) return 1;
    UnregisterCaptureSource(camera, DeviceKind::Video);

    Figures ffmpegFigures = RecordWithFfmpeg(
        "-thread_queue_size 512 -f lavfi -i '" + pattern +
            "' -thread_queue_size 512 -f pulse -i default -filter_complex "
            "'[1:v]scale=480:-2[cam];[0:v][cam]overlay=W-w-38:H-h-22[v]' -map '[v]' -map 2:a",
        seconds, dir + "/ffmpeg-pip.mp4");
    if (mover > 0) kill(mover, SIGTERM);

    printf("Screen 1920x1080 + 640x480 camera in the corner + sine microphone, %d s each\n", seconds);
    PrintHeader();
    Print("Quillcast", ourFigures);
    Print("ffmpeg", ffmpegFigures);
    if (ffmpegFigures.cpuSeconds > 0)
        printf("CPU ratio Quillcast/ffmpeg: %.2f\n", ourFigures.cpuSeconds / ffmpegFigures.cpuSeconds);
    std::filesystem::remove_all(dir);
    return 0;
}

// Seconds of pictures in a file, from ffprobe.
double VideoSeconds(const std::string& path) {
    return atof(CaptureCommand("ffprobe -v error -select_streams v:0 -show_entries "
                               "stream=duration -of csv=p=0 '" + path + "'").c_str());
}

// What a kill at a random moment loses: a child process records the screen and is killed
// with SIGKILL after 3 to 9 s; the next "start" recovers its file. Prints, per kill, the
// seconds recorded until the kill and the seconds recovered.
int MeasureKills(int kills) {
    std::string dir = MakeBenchHome();
    if (dir.empty()) return 1;
    std::srand(static_cast<unsigned>(time(nullptr)));
    double worst = 0, total = 0;
    printf("kill  recorded s  recovered s  lost s\n");
    for (int i = 0; i < kills; ++i) {
        const std::string path = dir + "/killed" + std::to_string(i) + ".mp4";
        int ready[2];
        if (pipe(ready) != 0) return 1;
        pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            auto* recorder = new DSRecorder(path, "", "");
            if (!recorder->start()) _exit(1);
            recorder->resume();
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char byte = 0;
        const bool started = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        const auto resumed = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(3000 + std::rand() % 6000));
        kill(child, SIGKILL);
        const double recorded =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
        waitpid(child, nullptr, 0);
        if (!started) return 1;
        std::vector<std::string> recovered = RecoverInterruptedRecordings();
        const double kept = recovered.empty() ? 0 : VideoSeconds(recovered.front());
        worst = std::max(worst, recorded - kept);
        total += recorded - kept;
        printf("%4d  %10.2f  %11.2f  %6.2f\n", i + 1, recorded, kept, recorded - kept);
    }
    printf("Lost per kill: mean %.2f s, worst %.2f s\n", total / kills, worst);
    std::filesystem::remove_all(dir);
    return 0;
}

// A 3840x2160 X server of its own on a free display, with noise moving on all of it, for as
// long as the object lives.
class DetailedUhdDesktop {
public:
    DetailedUhdDesktop() {
        int display = 140;
        while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(display))) ++display;
        display_ = ":" + std::to_string(display);
        server_ = atoi(CaptureCommand("Xvfb " + display_ + " -screen 0 3840x2160x24 -nolisten tcp >/dev/null 2>&1 & echo $!").c_str());
        for (int i = 0; i < 100 && !RunCommand("DISPLAY=" + display_ + " xdpyinfo >/dev/null 2>&1"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        setenv("DISPLAY", display_.c_str(), 1);
        player_ = atoi(CaptureCommand("ffplay -loglevel quiet -an -noborder -left 0 -top 0 -x 3840 -y 2160 -f lavfi "
                                      "-i 'testsrc2=s=3840x2160:r=30,noise=alls=60:allf=t' >/dev/null 2>&1 & echo $!")
                           .c_str());
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    ~DetailedUhdDesktop() {
        if (player_ > 0) kill(player_, SIGTERM);
        if (server_ > 0) kill(server_, SIGTERM);
    }

private:
    std::string display_;
    pid_t server_ = 0;
    pid_t player_ = 0;
};

long ResidentMegabytes() {
    const std::string rss = CaptureCommand("awk '/VmRSS/ {print $2}' /proc/" + std::to_string(getpid()) + "/status");
    return atol(rss.c_str()) / 1024;
}

int RecordUhdMemory(int seconds) {
    std::string dir = MakeBenchHome();
    if (dir.empty()) return 1;
    DetailedUhdDesktop desktop;
    const std::string path = dir + "/uhd.mp4";
    auto* recorder = new DSRecorder(path, "", "");
    if (!recorder->start()) {
        fprintf(stderr, "start failed: %s\n", recorder->errorMessage.c_str());
        delete recorder;
        return 1;
    }
    const long before = ResidentMegabytes();
    recorder->resume();
    long peak = 0;
    for (int i = 0; i < seconds * 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peak = std::max(peak, ResidentMegabytes());
    }
    recorder->stop();
    DSRecorder::waitUntilAllFinished(120000);
    const Figures figures = Analyse(path, 0);
    printf("3840x2160, %d s: resident %ld MB before the first picture, %ld MB at most while recording, "
           "%ld MB peak of the process; %d pictures written (%.1f per second)\n",
           seconds, before, peak, PeakMegabytes(RUSAGE_SELF), figures.frames, figures.framesPerSecond);
    std::filesystem::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // --load may stand anywhere; the other arguments keep their places without it.
    std::unique_ptr<BusyCore> load;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--load") {
            if (!load) load = std::make_unique<BusyCore>();
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (load) {
        printf("Another process keeps one core busy throughout\n");
        fflush(stdout);
    }
    if (argc > 1 && std::string(argv[1]) == "--kills") return MeasureKills(argc > 2 ? atoi(argv[2]) : 10);
    if (argc > 1 && std::string(argv[1]) == "--4k") return RecordUhdMemory(argc > 2 ? atoi(argv[2]) : 45);
    if (argc > 1 && std::string(argv[1]) == "--wayland")
        return RecordWaylandScreen(argc > 2 ? atoi(argv[2]) : 20);
    if (argc > 1 && std::string(argv[1]) == "--pip") {
        if (!getenv("DISPLAY") || SineMicrophone().empty()) {
            fprintf(stderr, "needs the test desktop: run through scripts/test-env.sh\n");
            return 1;
        }
        return RecordPictureInPicture(argc > 2 ? atoi(argv[2]) : 20, SineMicrophone());
    }
    if (argc > 1 && std::string(argv[1]) == "--mixed") {
        if (!getenv("DISPLAY") || SineMicrophone().empty()) {
            fprintf(stderr, "needs the test desktop: run through scripts/test-env.sh\n");
            return 1;
        }
        return RecordMixedSound(argc > 2 ? atoi(argv[2]) : 20, argc > 3 ? atoi(argv[3]) : 3, SineMicrophone());
    }
    const int seconds = argc > 1 ? atoi(argv[1]) : 20;
    if (!getenv("DISPLAY") || system("pactl info >/dev/null 2>&1") != 0) {
        fprintf(stderr, "needs an X display and PulseAudio: run through scripts/test-env.sh\n");
        return 1;
    }
    std::string microphone = SineMicrophone();
    if (microphone.empty()) {
        fprintf(stderr, "no sine microphone in this PulseAudio\n");
        return 1;
    }
    // Keep the recording history and every file out of the user's folders.
    std::string dir = MakeBenchHome();
    if (dir.empty()) return 1;

    pid_t mover = StartMovingPicture();
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const std::string ours = dir + "/quillcast.mp4";
    double cpuBefore = CpuSeconds(RUSAGE_SELF);
    auto* recorder = new DSRecorder(ours, microphone, "");
    if (!recorder->start()) {
        fprintf(stderr, "start failed: %s\n", recorder->errorMessage.c_str());
        delete recorder;
        return 1;
    }
    recorder->resume();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    ListedClock listed;
    const auto stopStart = std::chrono::steady_clock::now();
    recorder->stop();
    DSRecorder::waitUntilAllFinished(60000);
    const StopTimes stopTimes{listed.secondsSince(stopStart),
                              std::chrono::duration<double>(std::chrono::steady_clock::now() - stopStart).count()};
    Figures ourFigures = Analyse(ours, CpuSeconds(RUSAGE_SELF) - cpuBefore);

    Figures ffmpegFigures =
        RecordWithFfmpeg("-thread_queue_size 512 -f pulse -i default", seconds, dir + "/ffmpeg.mp4");

    if (mover > 0) kill(mover, SIGTERM);

    printf("Screen 1920x1080 + sine microphone, %d s each\n", seconds);
    PrintHeader();
    Print("Quillcast", ourFigures);
    Print("ffmpeg", ffmpegFigures);
    PrintPerMinute(ourFigures);
    if (ffmpegFigures.cpuSeconds > 0 && ourFigures.frames > 0 && ffmpegFigures.frames > 0) {
        printf("CPU ratio Quillcast/ffmpeg: %.2f (per frame written: %.2f)\n",
               ourFigures.cpuSeconds / ffmpegFigures.cpuSeconds,
               (ourFigures.cpuSeconds / ourFigures.frames) /
                   (ffmpegFigures.cpuSeconds / ffmpegFigures.frames));
    }
    PrintFragmentCost(ours, ourFigures.spanSeconds, stopTimes);
    std::filesystem::remove_all(dir);
    return 0;
}
