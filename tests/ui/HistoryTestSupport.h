#pragma once
// Histories for the history page tests: clips made with ffmpeg, recordings and projects in
// the stores, the main window on its history page, and the rows as the user sees them.
#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "ui/main/CMainWnd.h"

class EditItem;

// A clip of durationSec seconds (320x240 test picture, sine sound) at TestDir()/name.
std::string MakeClip(const std::string& name, int durationSec = 1);
// A project in the edit history holding the clip on one lane, generated into
// TestDir()/out at 320*240.
EditItem* AddProject(const std::string& clipPath, int durationMs);
// A recording in the record history.
void AddRecording(const std::string& path);

// The main window, shown on its history page (which refreshes both lists).
std::unique_ptr<CMainWnd> OpenHistoryPage();

// The rows of a list ("recordListView" or "editListView"), top to bottom.
std::vector<QWidget*> Rows(CMainWnd& window, const char* listName);

inline QAbstractButton* Button(QWidget* row, const char* name) {
    return row->findChild<QAbstractButton*>(QString::fromLatin1(name));
}
inline QLabel* Label(QWidget* row, const char* name) {
    return row->findChild<QLabel*>(QString::fromLatin1(name));
}
// Whether the control is shown within its row (the row itself may be scrolled away).
bool Shown(QWidget* row, const char* name);
// The status label's text.
QString Status(QWidget* row);
