/*
 * Opens, tracks and closes the one media editor window. A function-local static pointer holds the
 * open window: the constructor sets it, and done and the destructor clear it only while it still
 * points at that window. OpenMediaEditor either raises that window or builds a new one through
 * ShowEditor. Opening on a media file first probes it, builds a one-lane timeline holding it and
 * adds that to the edit history before showing the window. The window also turns drags of its
 * splitter into height changes of the timeline panel.
 */
#include "ui/editor/CMediaEditorWnd.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>

#include "core/BroadcastCenter.h"
#include "media/FFmpegReader.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "store/EditItem.h"
#include "ui/editor/CaptionSlots.h"
#include "ui/editor/MediaEditorController.h"
#include "ui/main/CMainWnd.h"
#include "ui/toolkit/MessageBox.h"

namespace {

// The timeline panel never gets shorter than this while the splitter is dragged.
constexpr int kMinEditViewHeight = 100;
const QRect kInitialRect(0, 0, 1280, 800);  // before the skin sets the real size

// Returned by reference, so callers both read and assign the one slot.
CMediaEditorWnd*& CurrentEditor() {
    static CMediaEditorWnd* current = nullptr;
    return current;
}

// The window, built and shown, or null (the reason told over owner).
CMediaEditorWnd* ShowEditor(EditItem* project, bool openedOnMediaFile, QWidget* owner) {
    if (CMediaEditorWnd* open = CurrentEditor()) {
        open->ShowWindow(true);
        return open;
    }
    auto* window = new CMediaEditorWnd(project, openedOnMediaFile);
    // On failure, LastError is shown over owner and the window is deleted; its destructor clears
    // the current pointer that the constructor set.
    if (!window->Create(nullptr, QString::fromLatin1(kProductCaption), WindowStyle::Frame, kInitialRect)) {
        ShowMessage(owner, window->LastError(), QString::fromLatin1(kProductCaption));
        delete window;
        return nullptr;
    }
    window->CenterWindow();
    window->ShowWindow(true);
    // The tray's click then goes to the editor instead of the hidden main window.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<CMainWnd*>(top)) main->SetMediaEditorWindow(window);
    return window;
}

}  // namespace

CMediaEditorWnd::CMediaEditorWnd(EditItem* project, bool openedOnMediaFile)
    : project_(project), openedOnMediaFile_(openedOnMediaFile) {
    // Registered at construction, so Current already returns this window while Create runs.
    CurrentEditor() = this;
}

CMediaEditorWnd::~CMediaEditorWnd() {
    if (CurrentEditor() == this) CurrentEditor() = nullptr;
}

CMediaEditorWnd* CMediaEditorWnd::Current() { return CurrentEditor(); }

MediaEditorController* CMediaEditorWnd::editor() const {
    return static_cast<MediaEditorController*>(controller());
}

BaseController* CMediaEditorWnd::CreateController() {
    return new MediaEditorController(this, project_, openedOnMediaFile_);
}

void CMediaEditorWnd::InitWindow() {
    CBaseWnd::InitWindow();
    splitter_ = FindControl(QStringLiteral("sizensBtn"));
    editView_ = FindControl(QStringLiteral("editView"));
    if (splitter_) {
        splitter_->installEventFilter(this);
        splitter_->setCursor(Qt::SizeVerCursor);
    }
}

void CMediaEditorWnd::done(int result) {
    // Cleared first, so an OpenMediaEditor that runs during the close builds a fresh window
    // instead of raising this one. deleteLater defers the deletion to the event loop.
    if (CurrentEditor() == this) CurrentEditor() = nullptr;
    CBaseWnd::done(result);
    deleteLater();  // its controller stops playback on the way
    BroadcastCenter::instance().Send(ShowWindows);
}

// Dragging the splitter up makes the timeline panel taller.
bool CMediaEditorWnd::eventFilter(QObject* watched, QEvent* event) {
    // Global y is used, so resizing the panel does not move the reference point. Dragging up by 10
    // px adds 10 px of height, down to kMinEditViewHeight. Presses, moves and releases on the
    // splitter are consumed.
    if (watched != splitter_ || !editView_) return CBaseWnd::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        splitterDragging_ = true;
        splitterLastY_ = static_cast<int>(mouse->globalPosition().y());
        return true;
    case QEvent::MouseMove:
        if (splitterDragging_) {
            const int y = static_cast<int>(mouse->globalPosition().y());
            editView_->setFixedHeight(std::max(kMinEditViewHeight, editView_->height() + splitterLastY_ - y));
            splitterLastY_ = y;
        }
        return true;
    case QEvent::MouseButtonRelease:
        splitterDragging_ = false;
        return true;
    default:
        return CBaseWnd::eventFilter(watched, event);
    }
}

CMediaEditorWnd* OpenMediaEditor(EditItem* project) {
    // A null project gives null with no message.
    if (!project) return nullptr;
    return ShowEditor(project, false, nullptr);
}

CMediaEditorWnd* OpenMediaEditor(const std::string& mediaPath, QWidget* owner) {
    // An editor already open is raised, and the file is then neither probed nor added.
    if (CMediaEditorWnd* open = CMediaEditorWnd::Current()) {
        open->ShowWindow(true);
        return open;
    }
    FFmpegReader reader(mediaPath, nullptr);
    std::unique_ptr<VideoInfo> info = reader.probeInfo();
    // Files with no positive duration, or with neither video nor audio, are refused.
    if (!info || info->Duration <= 0 || (!info->hasVideo() && !info->hasAudio())) {
        ShowMessage(owner, QStringLiteral("不支持该文件：%1").arg(QString::fromStdString(mediaPath)),
                    QString::fromLatin1(kProductCaption));
        return nullptr;
    }
    EditInfo timeline;
    // The lane is named after the file's base name and holds one fragment built from the probed
    // info and its Duration.
    auto lane = std::make_unique<MediaLane>(
        QFileInfo(QString::fromStdString(mediaPath)).completeBaseName().toStdString(), 1, 1);
    lane->insertFragment(*EditFragment::makeFragment(*info, 0, 0, info->Duration));
    timeline.Lanes.push_back(std::move(lane));
    EditItem* project = DataStore::instance().editHistory().New(timeline);
    // When the history makes no project, null is returned with no message; otherwise listeners
    // hear of the new entry before the window opens.
    if (!project) return nullptr;
    BroadcastCenter::instance().Send(EditHistoryChanged);
    return ShowEditor(project, true, owner);
}
