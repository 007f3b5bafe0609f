#pragma once
// Choosing files and folders, and handing a file to the desktop: its file manager, its player.
#include <QString>
#include <optional>
#include <string>

class QWidget;

// A file filter: the text shown and its patterns separated by ";".
struct FileFilter {
    QString displayText;
    QString patterns;
};

extern const FileFilter kVideoFileFilter;       // "视频文件(...)"
extern const FileFilter kMediaFileFilter;       // "音视频文件(...)", with .mp3
extern const FileFilter kPictureFileFilter;     // "图片文件(...)"
extern const FileFilter kPowerPointFileFilter;  // "PowerPoint Files"

// The filter as Qt's file dialogs read it: "display text (p1 p2 ...)"; shown with the
// dialog's name filter details hidden, it reads as the display text alone.
QString ToQtNameFilter(const FileFilter& filter);

// The path (UTF-8) of an existing file, or nothing when cancelled. UI thread.
std::optional<std::string> ChooseFile(QWidget* owner, const FileFilter& filter);
// A folder (UTF-8), titled "请选择文件夹"; nothing when cancelled. UI thread.
std::optional<std::string> ChooseFolder(QWidget* owner);

// What ShowInExplorer does with a path.
struct ExplorerTarget {
    bool selectFile;  // true: show the folder with the file selected
    QString path;     // the file to select, or the folder to open (empty: nothing to open)
};
ExplorerTarget ExplorerTargetFor(const QString& path);

// An existing file is shown selected in its folder (the freedesktop file manager's
// ShowItems over D-Bus, else the folder is opened); for anything else the folder above
// the path is opened. Does not wait for the file manager.
void ShowInExplorer(const std::string& path);

// Opens the file with the desktop's application for its type (a video in the video player).
// False when the desktop found none. Does not wait for the application.
bool PlayFile(const std::string& path);
