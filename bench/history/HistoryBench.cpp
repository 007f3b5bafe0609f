// Opens the history page of the main window over 1,000 recordings and 300 projects whose
// covers are still to be made, and prints: the time until the page is shown and the UI
// thread answers again, the time until every cover and every duration in sight is in place,
// the longest the UI thread was blocked meanwhile, and the resident memory.
//   cmake --build build --target bench_history && build/bench/history/bench_history [recordings [projects]]
// Runs on Qt's offscreen platform, so it needs no display.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Folders.h"
#include "bench/support/BenchSupport.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "ui/DesktopApp.h"
#include "ui/history/CoverMaker.h"
#include "ui/history/FileFacts.h"
#include "ui/main/CMainWnd.h"
#include "ui/toolkit/BkImagePainter.h"
#include "ui/toolkit/SkinStyle.h"

namespace {

constexpr int kClips = 10;  // recordings share a few files; every one has its own cover

std::string Clip(const std::string& dir, int i) { return dir + "/clip" + std::to_string(i) + ".mp4"; }

bool MakeClips(const std::string& dir) {
    for (int i = 0; i < kClips; ++i) {
        if (!RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=d=1:s=640x360:r=25 -c:v libx264 "
                        "-preset ultrafast " + Clip(dir, i)))
            return false;
    }
    return true;
}

// The record history file as the recorder leaves it, covers not yet made.
void WriteRecordHistory(const std::string& dir, int count) {
    std::ofstream out(GetSettingDir() + "/RecordHistory.xml");
    out << "<Root>\n<LastId>" << count << "</LastId>\n<Items>\n";
    for (int id = count; id >= 1; --id) {
        out << "<Item><ID>" << id << "</ID><FilePath>" << Clip(dir, id % kClips)
            << "</FilePath><CoverPath>" << GetCacheDir() << "/Cover/r" << id
            << ".png</CoverPath><RecordTime>2026/03/07 09:05:00</RecordTime></Item>\n";
    }
    out << "</Items>\n</Root>\n";
}

void AddProjects(const std::string& dir, int count) {
    for (int i = 0; i < count; ++i) {
        VideoInfo video{Clip(dir, i % kClips), 1, 0, 1000, 0};
        EditInfo info;
        info.Lanes.push_back(std::make_unique<MediaLane>("lane", 1, 1));
        info.Lanes.front()->insertFragment(*EditFragment::makeFragment(video, 0, 0, 1000));
        DataStore::instance().editHistory().New(info);
    }
}

// Rows of the list that lie at least partly inside its viewport.
std::vector<QWidget*> RowsInSight(QScrollArea* list) {
    std::vector<QWidget*> rows;
    const QRect viewport = list->viewport()->rect();
    QLayout* layout = list->widget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* row = layout->itemAt(i)->widget();
        if (!row || !row->isVisible()) continue;
        const QRect inViewport(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
        if (inViewport.intersects(viewport)) rows.push_back(row);
    }
    return rows;
}

bool DurationsInPlace(const std::vector<QWidget*>& rows) {
    for (QWidget* row : rows) {
        if (!row->findChild<QLabel*>("factsLabel")->text().startsWith(QStringLiteral("时长"))) return false;
    }
    return true;
}

bool CoversInPlace(const std::vector<QWidget*>& rows) {
    const QString made = QString::fromStdString("file='" + GetCacheDir());
    for (QWidget* row : rows) {
        if (!BkImagePainter::Get(row->findChild<QWidget*>("cover")).startsWith(made)) return false;
    }
    return true;
}

long ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> kb;
            break;
        }
    }
    return kb / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    const int recordings = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int projects = argc > 2 ? std::atoi(argv[2]) : 300;
    const std::string home = MakeBenchHome();
    if (home.empty()) return 1;
    const std::string media = home + "/media";
    std::filesystem::create_directories(media);
    if (!MakeClips(media)) {
        std::fprintf(stderr, "ffmpeg could not make the clips\n");
        return 1;
    }
    WriteRecordHistory(media, recordings);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplySkinStyle(app);
    RegisterProgramControls();
    AddProjects(media, projects);  // after the record history file, before the window reads both

    CMainWnd window;
    window.Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700));
    window.show();
    QApplication::processEvents();

    // The longest gap between two ticks of a 5 ms timer is the longest the UI was blocked.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    clock.start();
    window.FindControl<QAbstractButton>("editTab")->click();
    bool answered = false;
    QTimer::singleShot(0, [&] { answered = true; });
    while (!answered) QApplication::processEvents(QEventLoop::AllEvents);
    const qint64 shownMs = clock.elapsed();
    // The first drawing of the page (layout, style, pictures) comes with the next events.
    QApplication::processEvents(QEventLoop::AllEvents);
    const qint64 drawnMs = clock.elapsed();

    lastTick = clock.elapsed();
    ticker.start(5);
    auto* list = window.FindControl<QScrollArea>("recordListView");
    qint64 durationsMs = -1;
    while (!CoversInPlace(RowsInSight(list)) && clock.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (durationsMs < 0 && DurationsInPlace(RowsInSight(list))) durationsMs = clock.elapsed();
    }
    const qint64 coversMs = clock.elapsed();
    while (durationsMs < 0 && clock.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (DurationsInPlace(RowsInSight(list))) durationsMs = clock.elapsed();
    }
    const size_t inSight = RowsInSight(list).size();
    ticker.stop();

    std::printf("history page over %d recordings and %d projects (offscreen)\n", recordings, projects);
    std::printf("  page shown and answering:        %lld ms (goal <= 300 ms)\n", static_cast<long long>(shownMs));
    std::printf("  page drawn:                      %lld ms\n", static_cast<long long>(drawnMs));
    std::printf("  %zu covers in sight in place:     %lld ms\n", inSight, static_cast<long long>(coversMs));
    std::printf("  %zu durations in sight in place:  %lld ms\n", inSight, static_cast<long long>(durationsMs));
    std::printf("  longest UI block while covers and durations made: %lld ms (goal <= 50 ms)\n",
                static_cast<long long>(longestGap));
    std::printf("  resident memory:                 %ld MiB (peak %ld MiB)\n", ResidentMegabytes(),
                PeakMegabytes(RUSAGE_SELF));
    std::printf("  covers still queued:             %d\n", PendingCovers());
    std::printf("  durations still queued:          %d\n", PendingDurations());
    return 0;
}
