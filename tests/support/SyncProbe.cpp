/*
 * Measures the sound-to-picture offset of a recording by running ffmpeg and ffprobe through the
 * shell. FlashTimes finds rising edges of mean luma, and BeepTimes finds loud samples that follow
 * a quiet gap. MeasureSync pairs each flash with its nearest beep. Summarize reduces the pairs to
 * a mean, a worst case and a least-squares drift.
 */
#include "tests/support/SyncProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Threshold on signalstats' YAVG, the frame's mean luma. kLoudSample applies to f32 samples, whose
// full scale is 1.
constexpr double kBrightLuma = 128;
constexpr double kLoudSample = 0.02;
// Must match the -ar 44100 of BeepTimes' decode; with it, the 0.3 s quiet gap is 13230 samples.
constexpr int kSampleRate = 44100;
constexpr double kQuietBeforeBeep = 0.3;  // seconds
constexpr double kPairWindow = 0.5;       // seconds: half the events' spacing
// A flash and beep already under way when the recording began are cut: not measured.
constexpr double kCutAtStart = 0.25;      // seconds

// Collects the command's whole standard output; the result is an empty string when popen fails.
std::string Capture(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

double StreamStart(const std::string& path, const char* stream) {
    std::string text = Capture("ffprobe -v error -select_streams " + std::string(stream) +
                               " -show_entries stream=start_time -of csv=p=0 '" + path + "'");
    // ffprobe prints N/A when a stream has no start time; that and no output both count as 0.
    return text.empty() || text[0] == 'N' ? 0 : std::atof(text.c_str());
}

// Times of the first picture of each flash.
std::vector<double> FlashTimes(const std::string& path) {
    std::string text = Capture(
        "ffprobe -v error -f lavfi -i \"movie='" + path + "',signalstats\" -show_entries "
        "frame=pts_time:frame_tags=lavfi.signalstats.YAVG -of csv=p=0");
    std::vector<double> times;
    std::istringstream lines(text);
    std::string line;
    bool bright = false;
    while (std::getline(lines, line)) {
        double time = 0, luma = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &time, &luma) != 2) continue;
        // Only a dark-to-bright change records a time: lumas 16, 235, 235, 16, 235 give the times
        // of the second and fifth frames.
        if (luma > kBrightLuma && !bright) times.push_back(time);
        bright = luma > kBrightLuma;
    }
    return times;
}

// Times of the first loud sample of each beep.
std::vector<double> BeepTimes(const std::string& path) {
    std::string raw = Capture("ffmpeg -nostdin -v error -i '" + path +
                              "' -map 0:a:0 -ac 1 -ar 44100 -f f32le -");
    const double start = StreamStart(path, "a:0");
    std::vector<double> times;
    const size_t count = raw.size() / sizeof(float);
    const auto* samples = reinterpret_cast<const float*>(raw.data());
    size_t lastLoud = 0;
    bool heardAny = false;
    for (size_t i = 0; i < count; ++i) {
        if (std::fabs(samples[i]) < kLoudSample) continue;
        // A new beep starts at the first loud sample after more than 13230 quiet ones; later loud
        // samples only move lastLoud. E.g. with start 0.1, a beep first heard at sample 44100
        // lands at 1.1 s.
        if (!heardAny || i - lastLoud > kQuietBeforeBeep * kSampleRate)
            times.push_back(start + static_cast<double>(i) / kSampleRate);
        heardAny = true;
        lastLoud = i;
    }
    return times;
}

}  // namespace

bool MakeFlashBeepClip(const std::string& path, int seconds) {
    const std::string duration = std::to_string(seconds);
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=black:s=320x240:r=30:d=" + duration +
        ",drawbox=c=white:t=fill:enable='lt(mod(t,1),0.15)'\" -f lavfi -i "
        "\"sine=frequency=1000:sample_rate=48000:d=" + duration +
        ",volume=volume=4:enable='lt(mod(t,1),0.15)',volume=volume=0:enable='gte(mod(t,1),0.15)'\""
        " -c:v libx264 -preset ultrafast -c:a aac -shortest '" + path + "'";
    // The mod(t,1) < 0.15 filters light the box and pass the sine during the first 150 ms of each
    // second; the second volume filter mutes the rest.
    return std::system(command.c_str()) == 0;
}

void PlayClipOnDesktop(const std::string& path, const std::string& logPath) {
    const std::string command = "SDL_AUDIODRIVER=pulseaudio ffplay -hide_banner -loglevel error "
                                "-autoexit -noborder -left 0 -top 0 '" + path + "' >'" + logPath +
                                "' 2>&1 &";
    // The trailing & puts the player in the background, so system returns at once; its output goes
    // to the log file.
    std::system(command.c_str());
}

std::vector<SyncEvent> MeasureSync(const std::string& recordedPath) {
    std::vector<SyncEvent> events;
    const std::vector<double> beeps = BeepTimes(recordedPath);
    for (double flash : FlashTimes(recordedPath)) {
        if (flash < kCutAtStart) continue;
        // Finds the nearest beep by absolute distance; with no beeps this returns end and the
        // flash is dropped.
        auto nearest = std::min_element(beeps.begin(), beeps.end(), [flash](double a, double b) {
            return std::fabs(a - flash) < std::fabs(b - flash);
        });
        if (nearest != beeps.end() && std::fabs(*nearest - flash) < kPairWindow)
            events.push_back({flash, *nearest});
    }
    return events;
}

SyncSummary Summarize(const std::vector<SyncEvent>& events) {
    SyncSummary summary;
    if (events.empty()) return summary;
    double sumT = 0, sumO = 0, sumTT = 0, sumTO = 0;
    for (const SyncEvent& event : events) {
        // Time is in minutes so the slope comes out in ms per minute.
        const double t = event.flashSeconds / 60.0, o = event.offsetMs();
        summary.worstMs = std::max(summary.worstMs, std::fabs(o));
        sumT += t;
        sumO += o;
        sumTT += t * t;
        sumTO += t * o;
    }
    const double n = static_cast<double>(events.size());
    summary.meanMs = sumO / n;
    const double spread = n * sumTT - sumT * sumT;
    // Least-squares slope. E.g. offsets of 10 ms at minute 0 and 20 ms at minute 1 give spread
    // 2·1−1 = 1, slope (2·20 − 1·30)/1 = 10 ms/min and mean 15. A single event gives spread 0 and
    // so drift 0.
    summary.driftMsPerMinute = spread > 1e-12 ? (n * sumTO - sumT * sumO) / spread : 0;
    return summary;
}
