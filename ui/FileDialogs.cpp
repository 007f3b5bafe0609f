/*
 * Provides the file and folder choosers, showing a path in the file manager, and opening a file
 * with its default application. Each filter pairs its shown text with ';'-separated patterns,
 * which ToQtNameFilter rewrites into Qt's "text (p1 p2)" form. Both choosers run through RunDialog
 * at a fixed size. ShowInExplorer picks a target with ExplorerTargetFor; for a file it asks the
 * desktop's file manager over D-Bus to select it, falling back to opening the file's folder.
 */
#include "ui/FileDialogs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "app/PathUtil.h"

// The displayed text carries its own bracketed list, and the second string holds the patterns
// actually used, separated by ';'.
const FileFilter kVideoFileFilter = {
    QStringLiteral("视频文件(*.mp4;*.flv;*.rmvb;*.mkv;*.avi;*.wmv;*.mov;*.swf)"),
    QStringLiteral("*.mp4;*.flv;*.rmvb;*.mkv;*.avi;*.wmv;*.mov;*.swf")};
const FileFilter kMediaFileFilter = {
    QStringLiteral("音视频文件(*.mp4;*.flv;*.rmvb;*.mkv;*.avi;*.wmv;*.mov;*.swf;*.mp3)"),
    QStringLiteral("*.mp4;*.flv;*.rmvb;*.mkv;*.avi;*.wmv;*.mov;*.swf;*.mp3")};
// The shown text keeps its old spelling; the patterns also take the usual ".jpeg".
const FileFilter kPictureFileFilter = {QStringLiteral("图片文件(*.png;*.jpg;*.jepg;*.bmp)"),
                                       QStringLiteral("*.png;*.jpg;*.jpeg;*.jepg;*.bmp")};
const FileFilter kPowerPointFileFilter = {QStringLiteral("PowerPoint Files"),
                                          QStringLiteral("*.ppt;*.pptx;*.pps;*.ppsx;*.odp")};

// Turns {"Text", "*.png; *.jpg;"} into "Text (*.png *.jpg)": pieces are trimmed, and the empty
// piece after a trailing ';' is dropped. Qt filters by the last parenthesized group, which is the
// one appended here.
QString ToQtNameFilter(const FileFilter& filter) {
    QStringList patterns = filter.patterns.split(';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) pattern = pattern.trimmed();
    return filter.displayText + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
}

namespace {

// Qt's own dialog opens at a size where dates and long names are cut; this one shows them.
constexpr QSize kDialogSize(820, 520);

// The chosen path, or nothing when cancelled.
std::optional<QString> RunDialog(QFileDialog& dialog) {
    dialog.resize(kDialogSize);
    // Cancelling, or accepting with nothing selected, gives nullopt; only the first selected path
    // is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

}  // namespace

std::optional<std::string> ChooseFile(QWidget* owner, const FileFilter& filter) {
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Details hidden: the dialog shows the display text as written, and filters by the
    // patterns that Qt reads from the last parentheses.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(ToQtNameFilter(filter));
    const std::optional<QString> path = RunDialog(dialog);
    // Rechecks that the path is an existing regular file, so a vanished file gives nullopt.
    if (!path || !QFileInfo(*path).isFile()) return std::nullopt;
    return path->toStdString();
}

std::optional<std::string> ChooseFolder(QWidget* owner) {
    QFileDialog dialog(owner, QStringLiteral("请选择文件夹"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    const std::optional<QString> folder = RunDialog(dialog);
    // An empty folder path counts as cancelled.
    if (!folder || folder->isEmpty()) return std::nullopt;
    return folder->toStdString();
}

ExplorerTarget ExplorerTargetFor(const QString& path) {
    // An existing file is shown selected in its folder; any other path, including a folder or a
    // missing file, opens the directory that GetParentDir returns for it, with nothing selected.
    if (QFileInfo(path).isFile()) return {true, path};
    return {false, QString::fromStdString(GetParentDir(path.toStdString()))};
}

namespace {

bool ShowItemsOverDBus(const QString& file) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, sent here as an empty string.
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // Blocks the calling thread for up to 3000 ms; an error reply or a timeout counts as failure,
    // which triggers the fallback.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

void ShowInExplorer(const std::string& path) {
    const ExplorerTarget target = ExplorerTargetFor(QString::fromStdString(path));
    // An empty target shows nothing.
    if (target.path.isEmpty()) return;
    if (target.selectFile) {
        if (ShowItemsOverDBus(target.path)) return;
        // The fallback opens the file's folder without selecting the file.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(target.path).absolutePath()));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(target.path));
}

// Returns whether the desktop accepted the request to open the file with its default application.
bool PlayFile(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
