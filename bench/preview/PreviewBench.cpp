// The editor's preview and timeline, measured in the test desktop:
//  - still frames: the cursor moved to 20 random places of a 1280x720 H.264 file with a key
//    frame every 2 s; time from the move to the picture drawn by the preview (median, worst);
//  - sound and picture in step: the editor plays a 60 s clip of white flashes and 1 kHz beeps
//    (one each second) while the ffmpeg command records the screen and the sound server's
//    output; the offset of each flash to its beep, mean, worst and drift;
//  - timeline painting: 20 lanes of 200 fragments; time per full repaint and per drag step.
// Run:  scripts/test-env.sh build/bench/preview/bench_preview [still|sync|paint]
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "editor/PreviewPlayer.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "ui/DesktopApp.h"
#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/CMediaEditorWnd.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/editor/MediaEditorController.h"

namespace {

using Clock = std::chrono::steady_clock;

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

void PrintSpread(const char* what, std::vector<double> values) {
    if (values.empty()) {
        printf("%s: no values\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    printf("%s: median %.1f ms, worst %.1f ms (%zu samples)\n", what, values[values.size() / 2], values.back(),
           values.size());
}

// The preview engine's pictures go straight to a view, as in the editor.
class ViewDisplay : public PreviewDisplay {
public:
    explicit ViewDisplay(CSDLPlayerViewUI* view) : view_(view) {}
    void showFrame(AVFrame* frame) override { view_->showFrame(frame); }
    void onPlayPosition(int) override {}
    void onPlayEnded() override {}

private:
    CSDLPlayerViewUI* view_;
};

void BenchStillFrames(const std::string& home) {
    const std::string clip = home + "/still.mp4";
    if (!RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=25:d=60 -c:v libx264 -preset veryfast "
                    "-g 50 -pix_fmt yuv420p " + clip)) {
        printf("still frames: could not make the clip\n");
        return;
    }
    QWidget window;
    window.resize(960, 540);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new CSDLPlayerViewUI(&window);
    layout->addWidget(view);
    window.show();
    WaitFor([&] { return view->width() > 0; }, 3000);
    int64_t drawnPts = -1;
    view->setDrawnHook([&](int64_t pts) { drawnPts = pts; });

    ViewDisplay display(view);
    PreviewPlayer player(&display, PreviewPlayer::kProjectAudioFrames);
    EditInfo timeline;
    timeline.Lanes.push_back(std::make_unique<MediaLane>("still", 1, 1));
    timeline.Lanes[0]->insertFragment(*EditFragment::makeFragment(VideoInfo{clip, 1, 0, 60000, 0}, 0, 0, 60000));
    // The first picture builds the view's converters; measure the moves after it.
    player.showStillFrame(timeline, 0, view->viewFormat());
    WaitFor([&] { return drawnPts == 0; }, 5000);

    std::mt19937 random(7);
    std::uniform_int_distribution<int> position(0, 59000);
    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
        const int t = position(random);
        drawnPts = -1;
        const auto start = Clock::now();
        player.showStillFrame(timeline, t, view->viewFormat());
        if (WaitFor([&] { return drawnPts == t; }, 5000)) latencies.push_back(Ms(Clock::now() - start));
    }
    printf("still frames (%s): ", view->usesSdl() ? "SDL" : "Qt painting");
    PrintSpread("move to picture drawn", latencies);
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

void BenchSync(const std::string& home) {
    const std::string clip = home + "/flashes.mp4";
    if (!RunCommand("ffmpeg -v error -y -f lavfi -i \"color=c=black:s=640x360:r=25:d=60,drawbox=c=white:t=fill:"
                    "enable='lt(mod(t,1),0.1)'\" -f lavfi -i \"sine=f=1000:r=44100:d=60,volume='if(lt(mod(t,1),0.1),"
                    "1,0)':eval=frame\" -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -shortest " +
                    clip)) {
        printf("sync: could not make the clip\n");
        return;
    }
    EditInfo info;
    info.Lanes.push_back(std::make_unique<MediaLane>("flashes", 1, 1));
    info.Lanes[0]->insertFragment(*EditFragment::makeFragment(VideoInfo{clip, 1, 1, 60000, 0}, 0, 0, 60000));
    EditItem* project = DataStore::instance().editHistory().New(info);
    CMediaEditorWnd* window = OpenMediaEditor(project);
    if (!window) return;
    CSDLPlayerViewUI* view = window->editor()->player();
    WaitFor([&] { return false; }, 1500);  // laid out, first still frame shown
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
    window->Close(0);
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
    if (offsets.empty()) return;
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

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "all";
    const std::string home = MakeBenchHome();
    if (home.empty()) return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    RegisterProgramControls();
    if (what == "all" || what == "still") BenchStillFrames(home);
    if (what == "all" || what == "paint") BenchPaint();
    if (what == "all" || what == "sync") BenchSync(home);
    return 0;
}
