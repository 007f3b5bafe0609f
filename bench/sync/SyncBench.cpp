// How far recorded sound sits from its picture, measured from outside: a clip with a flash
// and a beep every second plays on the desktop while DSRecorder records it (with one pause
// in the middle) and, at the same time, the ffmpeg command records the same corner and
// sound. Prints each event's offset (sound after picture positive), the mean, the worst
// and the drift per minute for both.
// Run inside the test desktop:  scripts/test-env.sh build/bench/sync/bench_sync [seconds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/support/BenchSupport.h"
#include "platform/CaptureDevices.h"
#include "record/DSRecorder.h"
#include "tests/support/SyncProbe.h"

namespace {

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void Report(const char* name, const std::string& path) {
    const std::vector<SyncEvent> events = MeasureSync(path);
    printf("%s: %zu events\n", name, events.size());
    for (const SyncEvent& event : events)
        printf("  %7.2f s  %+7.1f ms\n", event.flashSeconds, event.offsetMs());
    const SyncSummary summary = Summarize(events);
    printf("%s: mean %+.1f ms, worst %.1f ms, drift %+.2f ms/min\n\n", name, summary.meanMs,
           summary.worstMs, summary.driftMsPerMinute);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(10, atoi(argv[1])) : 60;
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "needs the test desktop: run through scripts/test-env.sh\n");
        return 1;
    }
    const std::string dir = MakeBenchHome();
    if (dir.empty()) return 1;
    const std::string clip = dir + "/flashes.mkv";
    if (!MakeFlashBeepClip(clip, seconds + 8)) return 1;

    const std::string ours = dir + "/ours.mp4", theirs = dir + "/ffmpeg.mp4";
    auto* recorder = new DSRecorder(ours, kSoundOutputDeviceName, "");
    recorder->cropWidth = 320;
    recorder->cropHeight = 240;
    if (!recorder->start()) {
        fprintf(stderr, "start failed: %s\n", recorder->errorMessage.c_str());
        delete recorder;
        return 1;
    }
    PlayClipOnDesktop(clip, dir + "/player.log");
    Sleep(1500);
    const std::string display = getenv("DISPLAY");
    RunCommand("ffmpeg -nostdin -v error -y -f x11grab -framerate 30 -video_size 320x240 -i '" +
               display + "+0,0' -f pulse -i @DEFAULT_MONITOR@ -t " + std::to_string(seconds + 2) +
               " -c:v libx264 -preset ultrafast -c:a aac '" + theirs + "' &");
    recorder->resume();
    Sleep(seconds * 500);
    recorder->pause();
    Sleep(2000);
    recorder->resume();
    Sleep(seconds * 500);
    recorder->stop();
    if (!DSRecorder::waitUntilAllFinished(60000)) return 1;
    Sleep(3000);  // the ffmpeg command ends on its own

    printf("Recording of %d s (Quillcast: one 2 s pause in the middle), files in %s\n\n", seconds,
           dir.c_str());
    Report("Quillcast", ours);
    Report("ffmpeg command", theirs);
    return 0;
}
