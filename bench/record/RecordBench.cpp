// Records the screen (with a test pattern moving on it) and the sine microphone with
// DSRecorder, then the same with the ffmpeg command, and prints for both the frames written
// per second, frames dropped or duplicated (from the file's timestamps) and CPU seconds.
// Run inside the test desktop:  scripts/test-env.sh BUILD/bench/record/record_bench [seconds]
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media/CaptureDevices.h"
#include "record/DSRecorder.h"

namespace {

std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string SineMicrophone() {
    std::vector<std::string> devices;
    ListCaptureDevices(devices, DeviceKind::Audio);
    for (const std::string& name : devices)
        if (name.find("Sine") != std::string::npos) return name;
    return "";
}

struct Figures {
    int frames = 0;
    double framesPerSecond = 0;
    double nominalFps = 0;
    int dropped = 0;
    int duplicated = 0;
    double cpuSeconds = 0;
};

// Frame figures from the video packets' timestamps: the usual interval is the median one;
// a longer interval counts the frames missing in it, a non-increasing one a duplicate.
Figures Analyse(const std::string& path, double recordSeconds, double cpuSeconds) {
    Figures figures;
    figures.cpuSeconds = cpuSeconds;
    std::vector<double> times;
    std::string out = Capture("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time "
                              "-of csv=p=0 '" + path + "'");
    for (char* p = out.data(); *p;) {
        char* end;
        double t = strtod(p, &end);
        if (end == p) { ++p; continue; }
        times.push_back(t);
        p = end;
    }
    std::sort(times.begin(), times.end());  // packets are stored in decoding order
    figures.frames = static_cast<int>(times.size());
    figures.framesPerSecond = figures.frames / recordSeconds;
    if (times.size() < 3) return figures;
    std::vector<double> deltas;
    for (size_t i = 1; i < times.size(); ++i) deltas.push_back(times[i] - times[i - 1]);
    std::vector<double> sorted = deltas;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    double interval = sorted[sorted.size() / 2];
    figures.nominalFps = interval > 0 ? 1 / interval : 0;
    for (double d : deltas) {
        if (d <= interval * 0.25) ++figures.duplicated;
        else if (d > interval * 1.5) figures.dropped += static_cast<int>(std::lround(d / interval)) - 1;
    }
    return figures;
}

void Print(const char* name, const Figures& f) {
    printf("%-11s %7d %9.2f %11.2f %8d %11d %9.2f\n", name, f.frames, f.framesPerSecond,
           f.nominalFps, f.dropped, f.duplicated, f.cpuSeconds);
}

// A test pattern playing in a window, so that the screen changes every frame.
pid_t StartMovingPicture() {
    std::string pid = Capture("ffplay -loglevel quiet -an -noborder -left 300 -top 200 -f lavfi "
                              "-i testsrc2=s=1280x720:r=30 >/dev/null 2>&1 & echo $!");
    return static_cast<pid_t>(atoi(pid.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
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
    std::string dir = (std::filesystem::temp_directory_path() / "qcbench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);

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
    recorder->stop();
    DSRecorder::waitUntilAllFinished(60000);
    Figures ourFigures = Analyse(ours, seconds, CpuSeconds(RUSAGE_SELF) - cpuBefore);

    const std::string theirs = dir + "/ffmpeg.mp4";
    double childrenBefore = CpuSeconds(RUSAGE_CHILDREN);
    std::string command = "ffmpeg -nostdin -v error -y -f x11grab -i '" + std::string(getenv("DISPLAY")) +
                          "' -f pulse -i default -t " + std::to_string(seconds) +
                          " -c:v libx264 -preset ultrafast -profile:v baseline -tune zerolatency"
                          " -crf 18 -g 120 -pix_fmt yuv420p -c:a aac -ar 44100 -ac 2 '" + theirs + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
    Figures ffmpegFigures = Analyse(theirs, seconds, CpuSeconds(RUSAGE_CHILDREN) - childrenBefore);

    if (mover > 0) kill(mover, SIGTERM);

    printf("Screen 1920x1080 + sine microphone, %d s each\n", seconds);
    printf("%-11s %7s %9s %11s %8s %11s %9s\n", "", "frames", "frames/s", "source fps", "dropped",
           "duplicated", "CPU s");
    Print("Quillcast", ourFigures);
    Print("ffmpeg", ffmpegFigures);
    if (ffmpegFigures.cpuSeconds > 0)
        printf("CPU ratio Quillcast/ffmpeg: %.2f\n", ourFigures.cpuSeconds / ffmpegFigures.cpuSeconds);
    std::filesystem::remove_all(dir);
    return 0;
}
