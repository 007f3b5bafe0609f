// The editor's preview, measured in the test desktop through the editor window:
//  - still frames: clicks on the ruler at 20 random places of a 10-minute 1280x720
//    recording written as the recorder writes, and of a 3-minute file of the ffmpeg
//    command's default H.264 settings with a key picture every 10 s; time from the click
//    to the picture drawn (median, worst);
//  - scrubbing: the play head dragged across the whole recording in 10 s (a move every
//    16 ms); pictures drawn per second of the drag;
//  - sound and picture in step: the editor plays a 60 s clip of white flashes and 1 kHz beeps
//    (one each second) while the ffmpeg command records the screen and the sound server's
//    output; the offset of each flash to its beep, mean, worst and drift;
//  - timeline painting (only when asked for): 20 lanes of 200 fragments; time per full
//    repaint and per drag step.
// The clips are made once and kept (bench/preview/PreviewMedia.h says where).
// Run:  scripts/test-env.sh build/bench/preview/bench_preview [figures|still|scrub|sync|paint|shots]
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavdevice/avdevice.h>
}

#include "bench/preview/PreviewMedia.h"
#include "bench/support/BenchSupport.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "ui/DesktopApp.h"
#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/CMediaEditorWnd.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/editor/MediaEditorController.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRecordingSeconds = 600;
constexpr int kForeignSeconds = 180;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

struct Spread {
    double medianMs = 0;
    double worstMs = 0;
};

std::optional<Spread> PrintSpread(const char* what, std::vector<double> values) {
    if (values.empty()) {
        printf("%s: no values\n", what);
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const Spread spread{values[values.size() / 2], values.back()};
    printf("%s: median %.1f ms, worst %.1f ms (%zu samples)\n", what, spread.medianMs, spread.worstMs, values.size());
    return spread;
}

// The editor on one clip that fills one lane, laid out and showing its first picture; at its
// own size unless given one.
CMediaEditorWnd* OpenEditorOn(const std::string& clip, int durationMs, QSize size = QSize(1400, 900)) {
    EditInfo info;
    info.Lanes.push_back(std::make_unique<MediaLane>("clip", 1, 1));
    info.Lanes[0]->insertFragment(*EditFragment::makeFragment(VideoInfo{clip, 1, 1, durationMs, 0}, 0, 0, durationMs));
    EditItem* project = DataStore::instance().editHistory().New(info);
    CMediaEditorWnd* window = OpenMediaEditor(project);
    if (!window) return nullptr;
    if (size.isValid()) window->resize(size);
    WaitFor([] { return false; }, 1500);
    return window;
}

void CloseEditor(CMediaEditorWnd* window) {
    window->Close(0);
    WaitFor([] { return false; }, 300);
}

void SendMouse(CMediaEditControlUI* timeline, QEvent::Type type, QPoint pos) {
    QWidget* view = timeline->viewport();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), view->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// Where the ruler shows this time, in the timeline's viewport.
QPoint RulerPoint(CMediaEditControlUI* timeline, int timeMs) {
    return QPoint(static_cast<int>(timeline->toPx(timeMs)) - timeline->horizontalScrollBar()->value(),
                  CMediaEditControlUI::kRulerHeight / 2);
}

// Clicks along the ruler at random places; time from each click to its picture drawn.
std::optional<Spread> MeasureClicks(const char* what, const std::string& clip, int durationMs) {
    CMediaEditorWnd* window = OpenEditorOn(clip, durationMs);
    if (!window) return std::nullopt;
    CMediaEditControlUI* timeline = window->editor()->timeline();
    CSDLPlayerViewUI* view = window->editor()->player();
    int64_t drawnPts = -1;
    view->setDrawnHook([&](int64_t pts) { drawnPts = pts; });
    std::mt19937 random(7);
    std::uniform_int_distribution<int> position(0, durationMs - 1000);
    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
        const QPoint at = RulerPoint(timeline, position(random));
        drawnPts = -1;
        const auto start = Clock::now();
        SendMouse(timeline, QEvent::MouseButtonPress, at);
        SendMouse(timeline, QEvent::MouseButtonRelease, at);
        const int target = timeline->cursor();
        if (WaitFor([&] { return drawnPts == target; }, 5000)) latencies.push_back(Ms(Clock::now() - start));
        WaitFor([] { return false; }, 200);  // a teacher looks before the next click
    }
    printf("%s (%s): ", what, view->usesSdl() ? "SDL" : "Qt painting");
    view->setDrawnHook(nullptr);
    CloseEditor(window);
    return PrintSpread("click to picture drawn", latencies);
}

// Moves the pressed pointer from `from` to `to` along the ruler in 10 s, a move every 16 ms
// as a mouse reports them, until done or `stop` says so.
void DragAlongRuler(CMediaEditControlUI* timeline, QPoint from, QPoint to, const std::function<bool()>& stop) {
    constexpr int kDragMs = 10000, kMoveEveryMs = 16;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer mover;
    mover.setInterval(kMoveEveryMs);
    QObject::connect(&mover, &QTimer::timeout, [&] {
        const double done = std::min(1.0, elapsed.elapsed() / double(kDragMs));
        SendMouse(timeline, QEvent::MouseMove, from + QPoint(static_cast<int>((to.x() - from.x()) * done), 0));
    });
    mover.start();
    WaitFor([&] { return elapsed.elapsed() >= kDragMs || stop(); }, kDragMs + 1000);
}

// Screenshots of the whole test desktop: the editor just opened on the recording (the whole
// project in sight), and in the middle of a drag of its play head.
void TakeShots(const std::string& clip, int durationMs, const std::string& folder) {
    CMediaEditorWnd* window = OpenEditorOn(clip, durationMs, QSize());  // as a teacher first sees it
    if (!window) return;
    const std::string opened = folder + "/editor-opened.png", scrub = folder + "/editor-scrub.png";
    RunCommand("import -window root " + opened);
    CMediaEditControlUI* timeline = window->editor()->timeline();
    const QPoint from = RulerPoint(timeline, 0), to = RulerPoint(timeline, durationMs);
    SendMouse(timeline, QEvent::MouseButtonPress, from);
    QElapsedTimer elapsed;
    elapsed.start();
    bool taken = false;
    // The shot is taken in the background while the pointer keeps moving.
    DragAlongRuler(timeline, from, to, [&] {
        if (!taken && elapsed.elapsed() > 4000) {
            taken = true;
            RunCommand("import -window root " + scrub + " &");
        }
        return false;
    });
    SendMouse(timeline, QEvent::MouseButtonRelease, to);
    WaitFor([] { return false; }, 1000);
    printf("shots: %s, %s\n", opened.c_str(), scrub.c_str());
    CloseEditor(window);
}

// The play head dragged across the whole clip in 10 s; pictures drawn per second.
std::optional<double> MeasureScrub(const std::string& clip, int durationMs) {
    CMediaEditorWnd* window = OpenEditorOn(clip, durationMs);
    if (!window) return std::nullopt;
    CMediaEditControlUI* timeline = window->editor()->timeline();
    CSDLPlayerViewUI* view = window->editor()->player();
    std::set<int64_t> drawn;
    int drawnCount = 0;
    view->setDrawnHook([&](int64_t pts) {
        ++drawnCount;
        drawn.insert(pts);
    });
    const QPoint from = RulerPoint(timeline, 0), to = RulerPoint(timeline, durationMs);
    SendMouse(timeline, QEvent::MouseButtonPress, from);
    WaitFor([] { return false; }, 300);
    drawnCount = 0;
    drawn.clear();
    QElapsedTimer elapsed;
    elapsed.start();
    DragAlongRuler(timeline, from, to, [] { return false; });
    const double seconds = elapsed.elapsed() / 1000.0;
    const int shown = drawnCount;
    SendMouse(timeline, QEvent::MouseButtonRelease, to);
    view->setDrawnHook(nullptr);
    printf("scrub: %d pictures drawn (%zu different) in %.1f s of dragging across %d s\n", shown, drawn.size(),
           seconds, durationMs / 1000);
    CloseEditor(window);
    return shown / seconds;
}

// "frame:N pts:P pts_time:T" followed by "key=value" lines, as ffmpeg's metadata filters print;
// times are P / ticksPerSecond (the printed T is too coarse for wall-clock stamps).
std::vector<std::pair<double, double>> ReadMetadata(const std::string& path, double ticksPerSecond) {
    std::vector<std::pair<double, double>> values;
    std::ifstream in(path);
    std::string line;
    double time = 0;
    while (std::getline(in, line)) {
        const auto at = line.find(" pts:");
        if (at != std::string::npos) time = static_cast<double>(std::atoll(line.c_str() + at + 5)) / ticksPerSecond;
        const auto eq = line.find('=');
        if (line.rfind("lavfi.", 0) == 0 && eq != std::string::npos) {
            const std::string value = line.substr(eq + 1);
            values.push_back({time, value == "-inf" ? -200.0 : std::atof(value.c_str())});
        }
    }
    return values;
}

// Times where the value rises through the threshold.
std::vector<double> Onsets(const std::vector<std::pair<double, double>>& values, double threshold) {
    std::vector<double> onsets;
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i - 1].second < threshold && values[i].second >= threshold) onsets.push_back(values[i].first);
    return onsets;
}

bool Alive(const std::string& pid) { return atoi(pid.c_str()) > 0 && kill(atoi(pid.c_str()), 0) == 0; }

// The worst offset of a flash to its beep while the editor plays (ms).
std::optional<double> MeasureSync(const std::string& home) {
    const std::string clip = home + "/flashes.mp4";
    if (!RunCommand("ffmpeg -v error -y -f lavfi -i \"color=c=black:s=640x360:r=25:d=60,drawbox=c=white:t=fill:"
                    "enable='lt(mod(t,1),0.1)'\" -f lavfi -i \"sine=f=1000:r=44100:d=60,volume='if(lt(mod(t,1),0.1),"
                    "1,0)':eval=frame\" -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -shortest " +
                    clip)) {
        printf("sync: could not make the clip\n");
        return std::nullopt;
    }
    CMediaEditorWnd* window = OpenEditorOn(clip, 60000);
    if (!window) return std::nullopt;
    CSDLPlayerViewUI* view = window->editor()->player();
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    const int w = view->width() / 2 * 2, h = view->height() / 2 * 2;
    const char* display = getenv("DISPLAY");
    const std::string videoLog = home + "/video.txt", audioLog = home + "/audio.txt";
    // Both inputs stamp with the wall clock; -copyts keeps those stamps comparable (and makes
    // an output -t meaningless, hence the input's).
    const std::string videoPid = CaptureCommand("ffmpeg -v error -copyts -f x11grab -framerate 50 -t 65 -video_size " + std::to_string(w) + "x" +
               std::to_string(h) + " -i " + std::string(display ? display : ":0") + "+" + std::to_string(origin.x()) +
               "," + std::to_string(origin.y()) + " -vf \"signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=" +
               videoLog + "\" -f null - >" + home + "/video.err 2>&1 & echo $!");
    const std::string audioPid = CaptureCommand("ffmpeg -v error -copyts -f pulse -sample_rate 48000 -t 65 -i @DEFAULT_MONITOR@ -af \"asetnsamples=n=220,astats="
               "metadata=1:reset=1,ametadata=print:key=lavfi.astats.Overall.RMS_level:file=" + audioLog +
               "\" -f null - >" + home + "/audio.err 2>&1 & echo $!");
    WaitFor([&] { return false; }, 2000);
    auto* play = window->FindControl<QAbstractButton>("playBtn");
    const auto playStart = Clock::now();
    play->click();
    WaitFor([&] { return play->isVisible(); }, 70000);
    printf("sync: played %.1f s\n", Ms(Clock::now() - playStart) / 1000);
    CloseEditor(window);
    // The two recorders stop when told (they would after 65 s): they flush their logs.
    for (const std::string& pid : {videoPid, audioPid})
        if (atoi(pid.c_str()) > 0) kill(atoi(pid.c_str()), SIGINT);
    WaitFor([&] { return !Alive(videoPid) && !Alive(audioPid); }, 5000);

    const std::vector<double> flashes = Onsets(ReadMetadata(videoLog, 1e6), 128);
    const std::vector<double> beeps = Onsets(ReadMetadata(audioLog, 48000), -30);
    std::vector<double> offsets;
    for (double flash : flashes) {
        auto nearest = std::min_element(beeps.begin(), beeps.end(),
                                        [&](double a, double b) { return std::fabs(a - flash) < std::fabs(b - flash); });
        if (nearest != beeps.end() && std::fabs(*nearest - flash) < 0.5) offsets.push_back((flash - *nearest) * 1000);
    }
    if (flashes.empty() || beeps.empty())
        printf("sync: recorder messages: %s / %s\n", CaptureCommand("cat " + home + "/video.err").c_str(),
               CaptureCommand("cat " + home + "/audio.err").c_str());
    printf("sync: %zu flashes, %zu beeps recorded; offset of each flash to its beep (ms, + = picture late):\n ",
           flashes.size(), beeps.size());
    for (double o : offsets) printf(" %.0f", o);
    printf("\n");
    if (offsets.empty()) return std::nullopt;
    double mean = 0, worst = 0;
    for (double o : offsets) {
        mean += o;
        worst = std::max(worst, std::fabs(o));
    }
    mean /= static_cast<double>(offsets.size());
    const size_t tenth = std::max<size_t>(1, offsets.size() / 10);
    double first = 0, last = 0;
    for (size_t i = 0; i < tenth; ++i) {
        first += offsets[i];
        last += offsets[offsets.size() - 1 - i];
    }
    printf("sync: mean %.1f ms, worst %.1f ms, drift (last tenth - first tenth) %.1f ms\n", mean, worst,
           (last - first) / static_cast<double>(tenth));
    return worst;
}

void BenchPaint() {
    EditInfo model;
    const VideoInfo media{"/bench/clip.mp4", 1, 1, 1000000, 0};
    for (int l = 0; l < 20; ++l) {
        model.Lanes.push_back(std::make_unique<MediaLane>("lane", 1, 1));
        for (int f = 0; f < 200; ++f)
            model.Lanes[l]->Fragments.push_back(EditFragment::makeFragment(media, f * 1200 + l * 37, 0, 1000));
    }
    CMediaEditControlUI control;
    control.resize(1600, 700);
    control.setModel(&model);
    control.show();
    WaitFor([&] { return control.isVisible(); }, 2000);
    for (int slider : {100, 60, 1}) {
        const auto scale = CMediaEditControlUI::ZoomScale(slider);
        control.setScale(scale.pxPerUnit, scale.msPerUnit);
        control.horizontalScrollBar()->setValue(control.horizontalScrollBar()->maximum() / 2);
        std::vector<double> times;
        QImage target(control.viewport()->size(), QImage::Format_RGB32);
        for (int i = 0; i < 100; ++i) {
            const auto start = Clock::now();
            control.viewport()->render(&target);  // paints now, whether or not the window is exposed
            times.push_back(Ms(Clock::now() - start));
        }
        char what[64];
        snprintf(what, sizeof what, "paint, zoom %d, full repaint", slider);
        PrintSpread(what, times);
    }
    const auto scale = CMediaEditControlUI::ZoomScale(100);
    control.setScale(scale.pxPerUnit, scale.msPerUnit);
    control.horizontalScrollBar()->setValue(0);
    QWidget* view = control.viewport();
    const QPoint down(static_cast<int>(control.toPx(1200 + 500)), CMediaEditControlUI::kRulerHeight + 20);
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(pos), view->mapToGlobal(QPointF(pos)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, down, Qt::LeftButton);
    std::vector<double> steps;
    QImage target(view->size(), QImage::Format_RGB32);
    for (int i = 1; i <= 100; ++i) {
        const auto start = Clock::now();
        send(QEvent::MouseMove, down + QPoint((i % 20) - 10, 0), Qt::LeftButton);
        view->render(&target);
        steps.push_back(Ms(Clock::now() - start));
    }
    send(QEvent::MouseButtonRelease, down, Qt::NoButton);
    PrintSpread("paint, drag step (move + repaint)", steps);
}

constexpr const char* kHelp =
    "bench_preview [figures|still|scrub|sync|paint|shots [FOLDER]]\n"
    "  Measures the editor's preview in the test desktop; run it through scripts/test-env.sh.\n"
    "  figures (default): still frames after a click on a 10-minute 1280x720 recording\n"
    "    written as the recorder writes (median, worst) and on a file of the ffmpeg command\n"
    "    with a key picture every 10 s (median); pictures per second while the play head is\n"
    "    dragged across the recording; worst sound/picture offset while playing, recorded\n"
    "    from the screen and the sound output. Ends with the four figures beside their goals.\n"
    "  still, scrub, sync: one of these; paint: timeline repaint and drag-step times;\n"
    "  shots [FOLDER]: screenshots of the editor opened on the recording and during a drag.\n"
    "  The clips are made on the first run (a few minutes) and kept in $QUILLCAST_BENCH_MEDIA\n"
    "  (default /tmp/quillcast-bench-media).\n";

void PrintFigure(const char* what, std::optional<double> value, const char* unit, const char* goal) {
    if (value) printf("  %-52s %7.1f %-4s (goal %s)\n", what, *value, unit, goal);
    else printf("  %-52s %7s %-4s (goal %s)\n", what, "-", unit, goal);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "figures";
    if (what == "--help" || what == "-h") {
        printf("%s", kHelp);
        return 0;
    }
    const bool all = what == "figures";
    if (!all && what != "still" && what != "scrub" && what != "sync" && what != "paint" && what != "shots") {
        fprintf(stderr, "%s", kHelp);
        return 2;
    }
    const std::string home = MakeBenchHome();
    if (home.empty()) return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    // Mesa's software OpenGL crashes on its own threads when editors open one after another
    // (the editor tests met it too); SDL's software renderer draws the same pictures.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    avdevice_register_all();  // the clips' pictures come from the lavfi device
    QApplication app(argc, argv);
    RegisterProgramControls();
    if (what == "paint") {
        BenchPaint();
        return 0;
    }
    if (what == "shots") {
        const std::string recording = OwnRecording(kRecordingSeconds);
        if (!recording.empty()) TakeShots(recording, kRecordingSeconds * 1000, argc > 2 ? argv[2] : home);
        return 0;
    }
    std::optional<Spread> own, foreign;
    std::optional<double> scrub, sync;
    const std::string recording = all || what != "sync" ? OwnRecording(kRecordingSeconds) : "";
    if (all || what == "still") {
        const std::string other = ForeignRecording(kForeignSeconds);
        if (!recording.empty()) own = MeasureClicks("10-minute recording", recording, kRecordingSeconds * 1000);
        if (!other.empty()) foreign = MeasureClicks("ffmpeg's file, key every 10 s", other, kForeignSeconds * 1000);
    }
    if ((all || what == "scrub") && !recording.empty()) scrub = MeasureScrub(recording, kRecordingSeconds * 1000);
    if (all || what == "sync") sync = MeasureSync(home);
    if (!all) return 0;
    printf("\nfigures (load average %s):\n", CaptureCommand("cut -d' ' -f1-3 /proc/loadavg").c_str());
    PrintFigure("still frame, 10-minute recording, median", own ? std::optional(own->medianMs) : std::nullopt, "ms",
                "<= 100");
    PrintFigure("still frame, 10-minute recording, worst", own ? std::optional(own->worstMs) : std::nullopt, "ms",
                "<= 250");
    PrintFigure("still frame, ffmpeg's file with -g 300, median",
                foreign ? std::optional(foreign->medianMs) : std::nullopt, "ms", "<= 150");
    PrintFigure("scrubbing, pictures shown per second", scrub, "/s", ">= 10");
    PrintFigure("playback, worst sound/picture offset", sync, "ms", "<= 40");
    return 0;
}
