/*
 * Creates the data and the window that the history page tests check. MakeClip renders a real clip
 * with ffmpeg, and its path can be passed to AddProject, which saves a one-lane project into the
 * edit history. AddRecording adds an entry to the record history. OpenHistoryPage shows the main
 * window on its edit tab. Rows, Shown and Status then read the lists back as the user sees them.
 */
#include "tests/ui/HistoryTestSupport.h"

#include <QAbstractButton>
#include <QLayout>
#include <QScrollArea>

#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "store/RecordHistory.h"
#include "tests/support/TestEnv.h"

std::string MakeClip(const std::string& name, int durationSec) {
    const std::string d = std::to_string(durationSec);
    // Both lavfi sources take the same duration d, and -shortest cuts the file at the shorter
    // stream. -y overwrites a clip of the same name that an earlier test left behind.
    RunFfmpeg("-f lavfi -i testsrc2=d=" + d + ":s=320x240:r=25 -f lavfi -i sine=d=" + d +
              " -c:v libx264 -preset ultrafast -c:a aac -shortest -y " + name);
    return TestDir() + "/" + name;
}

EditItem* AddProject(const std::string& clipPath, int durationMs) {
    VideoInfo video{clipPath, 1, 1, durationMs, 0};
    EditInfo info;
    info.Lanes.push_back(std::make_unique<MediaLane>("lane", 1, 1));
    // The single fragment covers 0 to durationMs of the clip. Callers pass the clip's length in
    // milliseconds, for example 1000 for MakeClip's default of one second.
    info.Lanes.front()->insertFragment(*EditFragment::makeFragment(video, 0, 0, durationMs));
    EditItem* item = DataStore::instance().editHistory().New(info);
    item->OutputDir = TestDir() + "/out";
    item->Resolution = "320*240";
    item->Save();
    return item;
}

void AddRecording(const std::string& path) { DataStore::instance().recordHistory().Add(path); }

std::unique_ptr<CMainWnd> OpenHistoryPage() {
    auto window = std::make_unique<CMainWnd>();
    EXPECT_TRUE(window->Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
    window->show();
    window->FindControl<QAbstractButton>("editTab")->click();
    return window;
}

std::vector<QWidget*> Rows(CMainWnd& window, const char* listName) {
    std::vector<QWidget*> rows;
    auto* list = window.FindControl<QScrollArea>(QString::fromLatin1(listName));
    QLayout* layout = list->widget()->layout();
    // Rows are the direct layout entries of the scroll area's inner widget. Spacers and stretches
    // have a null widget and are skipped. Rows hidden within the list are skipped too, so the
    // result matches what is on screen.
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* row = layout->itemAt(i)->widget();
        if (row && row->objectName() == QLatin1String("listItemRoot") && row->isVisibleTo(list))
            rows.push_back(row);
    }
    return rows;
}

bool Shown(QWidget* row, const char* name) {
    QWidget* control = row->findChild<QWidget*>(QString::fromLatin1(name));
    return control && control->isVisibleTo(row);
}

QString Status(QWidget* row) { return Label(row, "statusLabel")->text(); }
