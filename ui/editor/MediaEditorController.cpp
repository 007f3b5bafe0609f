/*
 * Connects the editor window's named controls to the project's timeline and routes clicks, keys,
 * lane switches, menu choices and broadcasts to the editing and playback methods. Init must run
 * once before any handler. It takes the controls, registers the broadcasts, sets the undo
 * baseline, builds the lane list, panes, preview engine and keys, and then shows the first still
 * frame. Most changes to the timeline end in commit followed by afterEdit, which keeps the undo
 * history, the saved file, the clock and the picture in step. Three timers on uiContext_ drive the
 * waiting sign and the delayed undo step for logo edits.
 */
#include "ui/editor/MediaEditorController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>

#include "core/BroadcastCenter.h"
#include "media/MediaHelpers.h"
#include "store/EditItem.h"
#include "ui/editor/CGenerateEditFileWnd.h"
#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/editor/CaptionResourceController.h"
#include "ui/editor/CaptionSlots.h"
#include "ui/editor/HeadTailResourceController.h"
#include "ui/editor/LibraryPaneController.h"
#include "ui/toolkit/MenuWnd.h"
#include "ui/toolkit/MessageBox.h"

namespace {

constexpr int kStepMs = 1000;          // back and forward buttons
// Starting position of the zoom slider on the 1 to 100 range set in Init.
constexpr int kDefaultZoom = 60;
constexpr int kWaitSignMs = 150;       // a still picture later than this shows the waiting sign
// A logo edit waits this long for further edits before it becomes an undo step, and each new edit
// restarts the wait.
constexpr int kLogoCommitMs = 600;
// Zoom in passes the reciprocal of this factor, so both zoom keys use the same step in opposite
// directions.
constexpr double kKeyZoomStep = 1.5;

}  // namespace

MediaEditorController::MediaEditorController(CBaseWnd* window, EditItem* project, bool openedOnMediaFile)
    : BaseController(window), project_(project), openedOnMediaFile_(openedOnMediaFile) {}

MediaEditorController::~MediaEditorController() {
    // Key handling goes first, so no key action can reach the controller while the rest is torn
    // down.
    keys_.reset();
    // Unregistered before the preview engine is destroyed, so a broadcast can no longer reach
    // showStillFrame or the player during teardown.
    BroadcastCenter::instance().Unregister(this);
    preview_.reset();  // stops playback, still frames and the sound output's pulls first
}

void MediaEditorController::Init() {
    // These controls are taken but not stored; OnClick tells them apart by object name.
    for (const char* name : {"closeBtn", "zoomInBtn", "zoomOutBtn", "deleteFragmentBtn", "cutBtn", "dpartitioningBtn",
                             "backBtn", "forwardBtn", "generateBtn", "mediaOption", "picOption", "captionOption",
                             "headTailOption", "rippleDeleteBtn", "zoomFitBtn"})
        TakeControl(QString::fromLatin1(name));
    playBtn_ = TakeControl<QAbstractButton>(QStringLiteral("playBtn"));
    pauseBtn_ = TakeControl<QAbstractButton>(QStringLiteral("pauseBtn"));
    revokeBtn_ = TakeControl<QAbstractButton>(QStringLiteral("revokeBtn"));
    recoverBtn_ = TakeControl<QAbstractButton>(QStringLiteral("recoverBtn"));
    zoomSlider_ = TakeControl<QSlider>(QStringLiteral("zoomSlider"));
    // Controls found here may be missing from the layout, which is why every later use checks the
    // pointer first.
    timeLabel_ = FindControl<QLabel>(QStringLiteral("timeLabel"));
    tabs_ = FindControl<QStackedWidget>(QStringLiteral("tab_switch"));
    timeline_ = FindControl<CMediaEditControlUI>(QStringLiteral("editLayout"));
    player_ = FindControl<CSDLPlayerViewUI>(QStringLiteral("videoPlayer"));
    rippleAllLanes_ = FindControl<QCheckBox>(QStringLiteral("rippleAllLanesOption"));
    waitLabel_ = FindControl(QStringLiteral("waitLabel"));
    if (waitLabel_) waitLabel_->hide();
    // The waiting sign uses two timers. A one-shot delay keeps fast still frames from flashing the
    // sign, and a 20 ms poll runs only while the sign is up.
    waitTimer_.setSingleShot(true);
    waitTimer_.setInterval(kWaitSignMs);
    QObject::connect(&waitTimer_, &QTimer::timeout, &uiContext_, [this] {
        // The picture arrived within the delay, so there is no sign to show.
        if (!preview_ || !preview_->stillPending()) return;
        if (waitLabel_) waitLabel_->show();
        if (timeline_) timeline_->viewport()->setCursor(Qt::BusyCursor);
        waitPoll_.start();
    });
    waitPoll_.setInterval(20);
    QObject::connect(&waitPoll_, &QTimer::timeout, &uiContext_, [this] {
        // The picture is still pending, so the sign and busy cursor stay for another 20 ms.
        if (preview_ && preview_->stillPending()) return;
        waitPoll_.stop();
        if (waitLabel_) waitLabel_->hide();
        if (timeline_) timeline_->viewport()->unsetCursor();
    });
    logoCommit_.setSingleShot(true);
    logoCommit_.setInterval(kLogoCommitMs);
    // Fires once, 600 ms after its last restart, turning a burst of logo edits into a single
    // commit.
    QObject::connect(&logoCommit_, &QTimer::timeout, &uiContext_, [this] { commit(); });

    for (BroadcastFilter key : {kShowStillFrame, TimelineEdited, TimelineMoved, InsertHead, InsertTail, SetCaption,
                                kShowPreviewFrame})
        BroadcastCenter::instance().Register(this, key);

    // The undo baseline is the project as opened, and the save that follows makes the file match
    // that first history entry.
    history_.reset(project_->Info);
    project_->Save();
    if (timeline_) {
        timeline_->setModel(&project_->Info);
        timeline_->setScrollListener(this);
        // When the timeline zooms by itself, the slider moves to the value nearest the new scale.
        QObject::connect(timeline_, &CMediaEditControlUI::zoomChanged, &uiContext_, [this] { syncZoomSlider(); });
        QObject::connect(timeline_, &CMediaEditControlUI::cursorScrubbed, &uiContext_,
                         [this](int timeMs) { scrub(timeMs); });
    }
    // Runs for each row the lane list builds. The row's controls are attached to the window and
    // tagged for the handlers here, which find the lane with LaneIndexOf. Their context menus are
    // custom, so OnMenu shows the lane menu.
    lanes_ = std::make_unique<LaneList>(FindControl(QStringLiteral("listView")), [this](QWidget* row) {
        window()->AttachControls(row);
        for (const char* name : {"seeOption", "hearOption", "laneNameEdit", "lanePlayBtn"})
            if (QWidget* control = row->findChild<QWidget*>(QString::fromLatin1(name))) {
                Tag(control);
                control->setContextMenuPolicy(Qt::CustomContextMenu);  // the lane's menu, not the edit's own
            }
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        Tag(row);
    });
    lanes_->rebuild(project_->Info);
    // The player draws the project's logo, or no logo when the project has no caption.
    if (player_) player_->setLogo(project_->Info.Caption ? &*project_->Info.Caption : nullptr);

    mediaPane_ = std::make_unique<MediaResourceController>(window(), *this);
    picturePane_ = std::make_unique<PictureResourceController>(window(), *this);
    captionPane_ = std::make_unique<CaptionResourceController>(window());
    captionPane_->setEditedHandler([this](const CaptionItem& item) { onLogoEdited(item); });
    headTailPane_ = std::make_unique<HeadTailResourceController>(window());
    for (BaseController* pane : std::initializer_list<BaseController*>{mediaPane_.get(), picturePane_.get(),
                                                                       captionPane_.get(), headTailPane_.get()})
        pane->Init();

    preview_ = std::make_unique<PreviewPlayer>(this, openedOnMediaFile_ ? PreviewPlayer::kMediaFileAudioFrames
                                                                        : PreviewPlayer::kProjectAudioFrames);
    if (zoomSlider_) {
        zoomSlider_->setRange(1, 100);
        zoomSlider_->setSingleStep(1);
        zoomSlider_->setValue(kDefaultZoom);
    }
    // lastZoomValue_ starts at -1, so this first call always sets the timeline's scale.
    applyZoom(zoomSlider_ ? zoomSlider_->value() : kDefaultZoom);
    // A teacher sees the whole recording first.
    if (timeline_) timeline_->zoomToFit();
    // Created after the timeline, panes and preview exist, so no key action can reach onKey before
    // them.
    keys_ = std::make_unique<EditorKeys>(window(), [this](EditorKeys::Action action) { return onKey(action); });
    // The editor starts with the play button showing. onKey reads the pause button's visibility as
    // the playing state.
    setPlaying(false);
    refreshButtons();
    refreshTimeLabel();
    showStillFrame();
}

bool MediaEditorController::OnClick(TNotifyUI& msg) {
    const QString name = msg.pSender->objectName();
    if (name == QLatin1String("zoomInBtn") || name == QLatin1String("zoomOutBtn")) {
        if (zoomSlider_) {
            // One slider step per click. QSlider keeps the value within 1..100, so zoom in at 100
            // leaves the value unchanged and applyZoom returns early. applyZoom also ignores a
            // repeat of the value it last applied, so a second call for the same change does
            // nothing.
            const int step = zoomSlider_->singleStep() * (name == QLatin1String("zoomInBtn") ? 1 : -1);
            zoomSlider_->setValue(zoomSlider_->value() + step);
            applyZoom(zoomSlider_->value());
        }
    } else if (name == QLatin1String("zoomFitBtn")) {
        if (timeline_) timeline_->zoomToFit();
    } else if (name == QLatin1String("deleteFragmentBtn")) {
        deleteSelected();
    } else if (name == QLatin1String("rippleDeleteBtn")) {
        rippleDelete();
    } else if (name == QLatin1String("cutBtn")) {
        if (timeline_) timeline_->cutMarked();
        // Cut and split change the model through the timeline, then take the usual undo step and
        // refresh.
        commit();
        afterEdit();
    } else if (name == QLatin1String("dpartitioningBtn")) {
        if (timeline_) timeline_->splitAtCursor();
        commit();
        afterEdit();
    } else if (name == QLatin1String("revokeBtn")) {
        undo();
    } else if (name == QLatin1String("recoverBtn")) {
        redo();
    } else if (name == QLatin1String("playBtn")) {
        play();
    } else if (name == QLatin1String("pauseBtn")) {
        pause();
    } else if (name == QLatin1String("backBtn") || name == QLatin1String("forwardBtn")) {
        // Moves one second per click, and moveCursor clamps the result. For example, stepping back
        // from 400 ms gives 0.
        if (timeline_) moveCursor(timeline_->cursor() + (name == QLatin1String("backBtn") ? -kStepMs : kStepMs));
    } else if (name == QLatin1String("generateBtn")) {
        generate();
    } else if (name == QLatin1String("lanePlayBtn")) {
        playLane(LaneList::LaneIndexOf(msg.pSender));
    } else if (name == QLatin1String("closeBtn")) {
        closeEditor();
    }
    return false;
}

bool MediaEditorController::OnSelectChanged(TNotifyUI& msg) {
    const QString name = msg.pSender->objectName();
    const bool checked = msg.wParam != 0;
    // The order of this list must match the stacked widget's page order, because the index found
    // is the page shown.
    static const QStringList tabs = {QStringLiteral("mediaOption"), QStringLiteral("picOption"),
                                     QStringLiteral("captionOption"), QStringLiteral("headTailOption")};
    if (tabs.contains(name)) {
        // Only the option being checked switches the page; the notification for the option being
        // unchecked is ignored.
        if (checked && tabs_) tabs_->setCurrentIndex(static_cast<int>(tabs.indexOf(name)));
        return false;
    }
    const int lane = LaneList::LaneIndexOf(msg.pSender);
    // Ignored unless the index names a lane of the current project.
    if (lane < 0 || lane >= static_cast<int>(project_->Info.Lanes.size())) return false;
    // Lane switches are no edits of the timeline: no undo step, but the file keeps them.
    if (name == QLatin1String("seeOption")) project_->Info.Lanes[lane]->setEnableVideo(checked);
    if (name == QLatin1String("hearOption")) project_->Info.Lanes[lane]->setEnableAudio(checked);
    project_->Save();
    return false;
}

bool MediaEditorController::OnValueChanged(TNotifyUI& msg) {
    if (msg.pSender == zoomSlider_) applyZoom(static_cast<int>(msg.wParam));
    return false;
}

bool MediaEditorController::OnTextChanged(TNotifyUI& msg) {
    const int lane = LaneList::LaneIndexOf(msg.pSender);
    if (msg.pSender->objectName() != QLatin1String("laneNameEdit") || lane < 0 ||
        lane >= static_cast<int>(project_->Info.Lanes.size()))
        return false;
    const QString text = static_cast<QLineEdit*>(msg.pSender)->text();
    // The name is stored and saved on every text change, outside the undo history, and also shown
    // in the tooltip.
    project_->Info.Lanes[lane]->LaneName = text.toStdString();
    msg.pSender->setToolTip(text);
    project_->Save();
    return false;
}

bool MediaEditorController::OnMenu(TNotifyUI& msg) {
    int lane = LaneList::LaneIndexOf(msg.pSender);
    if (lane < 0 || lane >= static_cast<int>(project_->Info.Lanes.size())) return false;
    // Remembered for OnMenuClick, which receives only the item's name.
    menuLane_ = lane;
    if (MenuWnd* menu = window()->CreateMenu(QStringLiteral("lane_menu.xml"))) {
        // Only an empty lane goes: a lane with clips is emptied by deleting them first.
        menu->SetItemVisible(QStringLiteral("removeLane"), project_->Info.Lanes[lane]->Fragments.empty());
        // wParam and lParam carry the position where the menu opens.
        menu->ShowAt(QPoint(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam)));
    }
    return false;
}

void MediaEditorController::OnMenuClick(const QString& item) {
    // Taken and reset to -1, so a later menu click cannot act on a lane from an earlier menu.
    // removeLane and the rename branch each check the range themselves.
    const int lane = std::exchange(menuLane_, -1);
    if (item == QLatin1String("removeLane")) {
        removeLane(lane);
        return;
    }
    if (item == QLatin1String("renameLane")) {
        if (lane >= 0 && lane < lanes_->rowCount())
            if (auto* edit = lanes_->row(lane)->findChild<QLineEdit*>(QStringLiteral("laneNameEdit"))) {
                edit->setFocus();
                edit->selectAll();
            }
        return;
    }
    // Lane items return above, so the panes never receive them.
    mediaPane_->OnMenuClick(item);
    picturePane_->OnMenuClick(item);
}

void MediaEditorController::OnReceive(BroadcastFilter key, void* object) {
    switch (key) {
    case TimelineEdited:
        commit();
        afterEdit();
        break;
    case TimelineMoved:
        refreshTimeLabel();
        showStillFrame();
        break;
    case InsertHead:
        // insertHeadClip and appendTailClip commit through insertLane. afterEdit then clamps the
        // play head to the new length and redraws.
        if (object) insertHeadClip(*static_cast<VideoInfo*>(object));
        afterEdit();
        break;
    case InsertTail:
        if (object) appendTailClip(*static_cast<VideoInfo*>(object));
        afterEdit();
        break;
    case SetCaption:
        // A null object clears the logo.
        if (object) project_->Info.Caption = *static_cast<CaptionItem*>(object);
        else project_->Info.Caption.reset();
        if (player_) player_->setLogo(project_->Info.Caption ? &*project_->Info.Caption : nullptr);
        // A pending delayed logo commit is dropped, because the commit below records the current
        // state.
        logoCommit_.stop();
        commit();
        break;
    default:
        if (key == kShowStillFrame) showStillFrame();
        // A decoded frame is drawn only when both the player and the frame pointer exist.
        if (key == kShowPreviewFrame && object && player_) player_->showFrame(static_cast<AVFrame*>(object));
        break;
    }
}

void MediaEditorController::onScroll(int verticalPosition) { lanes_->scrollTo(verticalPosition); }

bool MediaEditorController::onKey(EditorKeys::Action action) {
    // The cursor is widened to int64_t below, so adding or subtracting a step cannot overflow
    // before moveCursor clamps it.
    const int cursor = timeline_ ? timeline_->cursor() : 0;
    switch (action) {
    case EditorKeys::kPlayPause:
        // setPlaying shows the pause button exactly while playing, so its visibility decides
        // between pause and play.
        if (pauseBtn_ && pauseBtn_->isVisible()) pause();
        else play();
        return true;
    // Steps by one picture of the clip under the play head, for example 40 ms at 25 pictures per
    // second.
    case EditorKeys::kPreviousPicture: moveCursor(int64_t{cursor} - pictureStepMs()); return true;
    case EditorKeys::kNextPicture: moveCursor(int64_t{cursor} + pictureStepMs()); return true;
    case EditorKeys::kBackSecond: moveCursor(int64_t{cursor} - kStepMs); return true;
    case EditorKeys::kForwardSecond: moveCursor(int64_t{cursor} + kStepMs); return true;
    case EditorKeys::kToStart: moveCursor(0); return true;
    case EditorKeys::kToEnd: moveCursor(project_->Info.duration()); return true;
    case EditorKeys::kDelete: deleteSelected(); return true;
    case EditorKeys::kRippleDelete: rippleDelete(); return true;
    case EditorKeys::kUndo: undo(); return true;
    case EditorKeys::kRedo: redo(); return true;
    case EditorKeys::kSplit:
        if (timeline_) timeline_->splitAtCursor();
        commit();
        afterEdit();
        return true;
    // Zoom is anchored at the pointer when it is over the timeline, otherwise at the play head.
    case EditorKeys::kZoomIn: zoomAroundPointer(1 / kKeyZoomStep); return true;
    case EditorKeys::kZoomOut: zoomAroundPointer(kKeyZoomStep); return true;
    case EditorKeys::kZoomFit:
        if (timeline_) timeline_->zoomToFit();
        return true;
    // The only action that returns false.
    case EditorKeys::kNoAction: break;
    }
    return false;
}

void MediaEditorController::generate() {
    // Stops playback and shows the still picture before the modal dialog opens.
    showStillFrame();
    auto dialog = std::make_unique<CGenerateEditFileWnd>(project_);
    const int result = window()->ShowModalChild(dialog.get());
    // The dialog is destroyed before the window can close.
    dialog.reset();
    // Only a result of 1 closes the editor; any other result returns to editing.
    if (result != 1) return;
    BroadcastCenter::instance().Send(EditHistoryChanged);
    window()->Close(1);
}

void MediaEditorController::closeEditor() {
    if (ShowMessage(window(), QStringLiteral("是否退出编辑？"), QString::fromLatin1(kProductCaption),
                    MessageButtons::YesNo) != kMessageYes)
        return;
    // The project is saved before the window closes, and EditHistoryChanged is sent afterwards.
    project_->Save();
    window()->Close(1);
    BroadcastCenter::instance().Send(EditHistoryChanged);
}
