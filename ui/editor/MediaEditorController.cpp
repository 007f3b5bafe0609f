#include "ui/editor/MediaEditorController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <cmath>

#include "core/BroadcastCenter.h"
#include "media/FFmpegReader.h"
#include "media/MediaHelpers.h"
#include "store/EditItem.h"
#include "ui/editor/CGenerateEditFileWnd.h"
#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/editor/CaptionResourceController.h"
#include "ui/editor/CaptionSlots.h"
#include "ui/editor/EditorClock.h"
#include "ui/editor/HeadTailResourceController.h"
#include "ui/editor/LibraryPaneController.h"
#include "ui/toolkit/MenuWnd.h"
#include "ui/toolkit/MessageBox.h"

namespace {

constexpr int kPictureLaneMs = 20000;  // a picture put on the timeline shows this long
constexpr int kStepMs = 1000;          // back and forward buttons
constexpr int kDefaultZoom = 60;
constexpr int kDefaultPictureMs = 40;  // when a file does not say its picture rate
constexpr int kWaitSignMs = 150;       // a still picture later than this shows the waiting sign
constexpr int kLogoCommitMs = 600;
constexpr double kKeyZoomStep = 1.5;

QString Clock(int64_t ms) { return EditorClock(ms); }

// Whether [start, end) of the lane holds no fragment.
bool IsFree(const MediaLane& lane, int64_t start, int64_t end) {
    for (const auto& fragment : lane.Fragments)
        if (fragment->LaneTime < end && fragment->end() > start) return false;
    return true;
}

std::string LaneNameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

// A lane named after the file, holding the fragment as insertFragment places it.
std::unique_ptr<MediaLane> LaneWith(const VideoInfo& video, int laneTime, int duration) {
    auto lane = std::make_unique<MediaLane>(LaneNameOf(video.VideoPath), 1, 1);
    lane->insertFragment(*EditFragment::makeFragment(video, laneTime, 0, duration));
    return lane;
}

}  // namespace

MediaEditorController::MediaEditorController(CBaseWnd* window, EditItem* project, bool openedOnMediaFile)
    : BaseController(window), project_(project), openedOnMediaFile_(openedOnMediaFile) {}

MediaEditorController::~MediaEditorController() {
    keys_.reset();
    BroadcastCenter::instance().Unregister(this);
    preview_.reset();  // stops playback, still frames and the sound output's pulls first
}

void MediaEditorController::Init() {
    for (const char* name : {"closeBtn", "zoomInBtn", "zoomOutBtn", "deleteFragmentBtn", "cutBtn", "dpartitioningBtn",
                             "backBtn", "forwardBtn", "generateBtn", "mediaOption", "picOption", "captionOption",
                             "headTailOption", "rippleDeleteBtn", "zoomFitBtn"})
        TakeControl(QString::fromLatin1(name));
    playBtn_ = TakeControl<QAbstractButton>(QStringLiteral("playBtn"));
    pauseBtn_ = TakeControl<QAbstractButton>(QStringLiteral("pauseBtn"));
    revokeBtn_ = TakeControl<QAbstractButton>(QStringLiteral("revokeBtn"));
    recoverBtn_ = TakeControl<QAbstractButton>(QStringLiteral("recoverBtn"));
    zoomSlider_ = TakeControl<QSlider>(QStringLiteral("zoomSlider"));
    timeLabel_ = FindControl<QLabel>(QStringLiteral("timeLabel"));
    tabs_ = FindControl<QStackedWidget>(QStringLiteral("tab_switch"));
    timeline_ = FindControl<CMediaEditControlUI>(QStringLiteral("editLayout"));
    player_ = FindControl<CSDLPlayerViewUI>(QStringLiteral("videoPlayer"));
    rippleAllLanes_ = FindControl<QCheckBox>(QStringLiteral("rippleAllLanesOption"));
    waitLabel_ = FindControl(QStringLiteral("waitLabel"));
    if (waitLabel_) waitLabel_->hide();
    waitTimer_.setSingleShot(true);
    waitTimer_.setInterval(kWaitSignMs);
    QObject::connect(&waitTimer_, &QTimer::timeout, &uiContext_, [this] {
        if (!preview_ || !preview_->stillPending()) return;
        if (waitLabel_) waitLabel_->show();
        if (timeline_) timeline_->viewport()->setCursor(Qt::BusyCursor);
        waitPoll_.start();
    });
    waitPoll_.setInterval(20);
    QObject::connect(&waitPoll_, &QTimer::timeout, &uiContext_, [this] {
        if (preview_ && preview_->stillPending()) return;
        waitPoll_.stop();
        if (waitLabel_) waitLabel_->hide();
        if (timeline_) timeline_->viewport()->unsetCursor();
    });
    logoCommit_.setSingleShot(true);
    logoCommit_.setInterval(kLogoCommitMs);
    QObject::connect(&logoCommit_, &QTimer::timeout, &uiContext_, [this] { commit(); });

    for (BroadcastFilter key : {kShowStillFrame, TimelineEdited, TimelineMoved, InsertHead, InsertTail, SetCaption,
                                kShowPreviewFrame})
        BroadcastCenter::instance().Register(this, key);

    history_.reset(project_->Info);
    project_->Save();
    if (timeline_) {
        timeline_->setModel(&project_->Info);
        timeline_->setScrollListener(this);
        QObject::connect(timeline_, &CMediaEditControlUI::zoomChanged, &uiContext_, [this] { syncZoomSlider(); });
        QObject::connect(timeline_, &CMediaEditControlUI::cursorScrubbed, &uiContext_,
                         [this](int timeMs) { scrub(timeMs); });
    }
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
    applyZoom(zoomSlider_ ? zoomSlider_->value() : kDefaultZoom);
    // A teacher sees the whole recording first.
    if (timeline_) timeline_->zoomToFit();
    keys_ = std::make_unique<EditorKeys>(window(), [this](EditorKeys::Action action) { return onKey(action); });
    setPlaying(false);
    refreshButtons();
    refreshTimeLabel();
    showStillFrame();
}

bool MediaEditorController::OnClick(TNotifyUI& msg) {
    const QString name = msg.pSender->objectName();
    if (name == QLatin1String("zoomInBtn") || name == QLatin1String("zoomOutBtn")) {
        if (zoomSlider_) {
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
    static const QStringList tabs = {QStringLiteral("mediaOption"), QStringLiteral("picOption"),
                                     QStringLiteral("captionOption"), QStringLiteral("headTailOption")};
    if (tabs.contains(name)) {
        if (checked && tabs_) tabs_->setCurrentIndex(static_cast<int>(tabs.indexOf(name)));
        return false;
    }
    const int lane = LaneList::LaneIndexOf(msg.pSender);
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
    project_->Info.Lanes[lane]->LaneName = text.toStdString();
    msg.pSender->setToolTip(text);
    project_->Save();
    return false;
}

bool MediaEditorController::OnMenu(TNotifyUI& msg) {
    int lane = LaneList::LaneIndexOf(msg.pSender);
    if (lane < 0 || lane >= static_cast<int>(project_->Info.Lanes.size())) return false;
    menuLane_ = lane;
    if (MenuWnd* menu = window()->CreateMenu(QStringLiteral("lane_menu.xml"))) {
        // Only an empty lane goes: a lane with clips is emptied by deleting them first.
        menu->SetItemVisible(QStringLiteral("removeLane"), project_->Info.Lanes[lane]->Fragments.empty());
        menu->ShowAt(QPoint(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam)));
    }
    return false;
}

void MediaEditorController::OnMenuClick(const QString& item) {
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
    mediaPane_->OnMenuClick(item);
    picturePane_->OnMenuClick(item);
}

void MediaEditorController::removeLane(int index) {
    auto& lanes = project_->Info.Lanes;
    if (index < 0 || index >= static_cast<int>(lanes.size()) || !lanes[index]->Fragments.empty()) return;
    lanes.erase(lanes.begin() + index);
    lanes_->rebuild(project_->Info);
    commit();
    afterEdit();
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
        if (object) insertHeadClip(*static_cast<VideoInfo*>(object));
        afterEdit();
        break;
    case InsertTail:
        if (object) appendTailClip(*static_cast<VideoInfo*>(object));
        afterEdit();
        break;
    case SetCaption:
        if (object) project_->Info.Caption = *static_cast<CaptionItem*>(object);
        else project_->Info.Caption.reset();
        if (player_) player_->setLogo(project_->Info.Caption ? &*project_->Info.Caption : nullptr);
        logoCommit_.stop();
        commit();
        break;
    default:
        if (key == kShowStillFrame) showStillFrame();
        if (key == kShowPreviewFrame && object && player_) player_->showFrame(static_cast<AVFrame*>(object));
        break;
    }
}

void MediaEditorController::onScroll(int verticalPosition) { lanes_->scrollTo(verticalPosition); }

void MediaEditorController::applyZoom(int sliderValue) {
    if (sliderValue == lastZoomValue_) return;
    lastZoomValue_ = sliderValue;
    const CMediaEditControlUI::Scale scale = CMediaEditControlUI::ZoomScale(sliderValue);
    if (timeline_) timeline_->setScale(scale.pxPerUnit, scale.msPerUnit);
}

// The slider stands at the value nearest the scale set by other means.
void MediaEditorController::syncZoomSlider() {
    if (!zoomSlider_ || !timeline_) return;
    const double wanted = std::log(timeline_->msPerPx());
    int best = zoomSlider_->value();
    double bestDistance = 1e300;
    for (int v = zoomSlider_->minimum(); v <= zoomSlider_->maximum(); ++v) {
        const CMediaEditControlUI::Scale scale = CMediaEditControlUI::ZoomScale(v);
        const double distance = std::fabs(std::log(static_cast<double>(scale.msPerUnit) / scale.pxPerUnit) - wanted);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = v;
        }
    }
    const QSignalBlocker quiet(zoomSlider_);
    zoomSlider_->setValue(best);
    lastZoomValue_ = best;
}

void MediaEditorController::zoomAroundPointer(double factor) {
    if (!timeline_) return;
    QWidget* view = timeline_->viewport();
    const QPoint pointer = view->mapFromGlobal(QCursor::pos());
    const int anchor = view->rect().contains(pointer) ? pointer.x()
                                                      : std::clamp(timeline_->cursorX(), 0, view->width());
    timeline_->zoomBy(factor, anchor);
}

void MediaEditorController::commit() {
    history_.commit(project_->Info);
    refreshButtons();
    project_->Save();
}

void MediaEditorController::undo() {
    if (!history_.undo(project_->Info)) return;
    if (player_) player_->setLogo(project_->Info.Caption ? &*project_->Info.Caption : nullptr);
    lanes_->rebuild(project_->Info);
    if (timeline_) timeline_->relayout();
    refreshButtons();
    project_->Save();  // the file follows what the user sees
    afterEdit();
}

void MediaEditorController::redo() {
    if (!history_.redo(project_->Info)) return;
    if (player_) player_->setLogo(project_->Info.Caption ? &*project_->Info.Caption : nullptr);
    lanes_->rebuild(project_->Info);
    if (timeline_) timeline_->relayout();
    refreshButtons();
    project_->Save();
    afterEdit();
}

void MediaEditorController::refreshButtons() {
    if (revokeBtn_) revokeBtn_->setEnabled(history_.canUndo());
    if (recoverBtn_) recoverBtn_->setEnabled(history_.canRedo());
}

void MediaEditorController::refreshTimeLabel() {
    if (!timeLabel_) return;
    const int cursor = timeline_ ? timeline_->cursor() : 0;
    timeLabel_->setText(QStringLiteral("%1 / %2").arg(Clock(cursor), Clock(project_->Info.duration())));
}

void MediaEditorController::afterEdit() {
    if (timeline_) {
        const int end = static_cast<int>(std::min<int64_t>(project_->Info.duration(), INT_MAX));
        if (timeline_->cursor() > end) timeline_->setCursor(end);
        if (timeline_->isFitted()) timeline_->zoomToFit();
        timeline_->relayout();
    }
    refreshTimeLabel();
    showStillFrame();
}

void MediaEditorController::moveCursor(int64_t timeMs) {
    if (!timeline_) return;
    const int64_t end = project_->Info.duration();
    timeline_->setCursor(static_cast<int>(std::clamp<int64_t>(timeMs, 0, end)));
    timeline_->relayout();
    timeline_->revealCursor();
    refreshTimeLabel();
    showStillFrame();
}

int MediaEditorController::pictureStepMs() {
    const EditFragment* fragment = timeline_ ? project_->Info.fragmentAt(timeline_->cursor()) : nullptr;
    if (!fragment || fragment->isPicture()) return kDefaultPictureMs;
    const std::string& path = fragment->Video.VideoPath;
    auto known = pictureMs_.find(path);
    if (known != pictureMs_.end()) return known->second;
    int step = kDefaultPictureMs;
    FFmpegReader reader(path, nullptr);
    if (reader.open(false)) {
        const AVRational rate = reader.frameRate(reader.findStream(AVMEDIA_TYPE_VIDEO));
        if (rate.num > 0 && rate.den > 0) step = std::max(1, static_cast<int>(std::lround(1000.0 * rate.den / rate.num)));
    }
    pictureMs_[path] = step;
    return step;
}

void MediaEditorController::deleteSelected() {
    if (timeline_ && timeline_->selected()) {
        project_->Info.removeFragment(*timeline_->selected());
        timeline_->clearSelection();
        timeline_->relayout();
    }
    commit();
    afterEdit();
}

void MediaEditorController::rippleDelete() {
    if (!timeline_) return;
    const bool allLanes = rippleAllLanes_ && rippleAllLanes_->isChecked();
    int a = 0, b = 0;
    if (timeline_->hasMarkedRange()) {
        a = timeline_->markStart();
        b = timeline_->markEnd();
    } else if (const EditFragment* fragment = timeline_->selected()) {
        a = fragment->LaneTime;
        b = static_cast<int>(fragment->end());
    } else {
        return;
    }
    // A range with nothing selected closes every lane, as the cut does.
    const int lane = allLanes ? -1 : timeline_->selectedLane();
    project_->Info.rippleDelete(a, b, lane);
    timeline_->closeRange(a, b);
    commit();
    afterEdit();
}

bool MediaEditorController::onKey(EditorKeys::Action action) {
    const int cursor = timeline_ ? timeline_->cursor() : 0;
    switch (action) {
    case EditorKeys::kPlayPause:
        if (pauseBtn_ && pauseBtn_->isVisible()) pause();
        else play();
        return true;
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
    case EditorKeys::kZoomIn: zoomAroundPointer(1 / kKeyZoomStep); return true;
    case EditorKeys::kZoomOut: zoomAroundPointer(kKeyZoomStep); return true;
    case EditorKeys::kZoomFit:
        if (timeline_) timeline_->zoomToFit();
        return true;
    case EditorKeys::kNoAction: break;
    }
    return false;
}

// The play head under the pointer: the newest position is decoded, older ones are dropped.
void MediaEditorController::scrub(int timeMs) {
    (void)timeMs;
    refreshTimeLabel();
    showStillFrame();
}

void MediaEditorController::onLogoEdited(const CaptionItem& item) {
    auto& caption = project_->Info.Caption;
    if (!caption || caption->Path != item.Path) return;  // not the logo the project shows
    caption = item;
    if (player_) player_->setLogo(&*caption);
    project_->Save();
    logoCommit_.start();
}

void MediaEditorController::setPlaying(bool playing) {
    if (playBtn_) playBtn_->setVisible(!playing);
    if (pauseBtn_) pauseBtn_->setVisible(playing);
}

void MediaEditorController::showStillFrame() {
    if (!preview_) return;
    setPlaying(false);
    preview_->showStillFrame(project_->Info, timeline_ ? timeline_->cursor() : 0,
                             player_ ? player_->viewFormat() : VideoParams{});
    requestStillFrame();
}

void MediaEditorController::requestStillFrame() {
    if (!waitTimer_.isActive() && !waitPoll_.isActive()) waitTimer_.start();
}

void MediaEditorController::play() {
    setPlaying(true);
    if (preview_->isPaused() && preview_->isPlaying() && !preview_->hasEnded()) {
        preview_->setPaused(false);
        return;
    }
    preview_->setPaused(false);
    int from = timeline_ ? timeline_->cursor() : 0;
    // At the end there is nothing left to play: start again from the beginning.
    if (from + PreviewPlayer::kEndToleranceMs >= project_->Info.duration()) from = 0;
    if (timeline_) timeline_->setCursor(from);
    preview_->play(project_->Info, from, player_ ? player_->viewFormat() : VideoParams{});
}

void MediaEditorController::pause() {
    setPlaying(false);
    preview_->setPaused(true);
}

void MediaEditorController::playLane(int index) {
    if (index < 0 || index >= static_cast<int>(project_->Info.Lanes.size())) return;
    preview_->setPaused(false);
    EditInfo single;
    single.Lanes.push_back(project_->Info.Lanes[index]->clone());
    const auto& fragments = single.Lanes[0]->Fragments;
    const int from = fragments.empty() ? 0 : fragments.front()->LaneTime;
    setPlaying(true);
    preview_->play(single, from, player_ ? player_->viewFormat() : VideoParams{});
}

void MediaEditorController::generate() {
    showStillFrame();
    auto dialog = std::make_unique<CGenerateEditFileWnd>(project_);
    const int result = window()->ShowModalChild(dialog.get());
    dialog.reset();
    if (result != 1) return;
    BroadcastCenter::instance().Send(EditHistoryChanged);
    window()->Close(1);
}

void MediaEditorController::closeEditor() {
    if (ShowMessage(window(), QStringLiteral("是否退出编辑？"), QString::fromLatin1(kProductCaption),
                    MessageButtons::YesNo) != kMessageYes)
        return;
    project_->Save();
    window()->Close(1);
    BroadcastCenter::instance().Send(EditHistoryChanged);
}

// Engine threads: the display calls.
void MediaEditorController::showFrame(AVFrame* frame) {
    if (player_) player_->showFrame(frame);
}

void MediaEditorController::onPlayPosition(int positionMs) {
    playedPosition_ = positionMs;
    if (positionPosted_.exchange(true)) return;  // the report on its way takes the newest position
    QMetaObject::invokeMethod(&uiContext_, [this] { setCursorFromPlayback(); }, Qt::QueuedConnection);
}

void MediaEditorController::setCursorFromPlayback() {
    positionPosted_ = false;
    if (!timeline_) return;
    timeline_->setCursor(static_cast<int>(std::min<int64_t>(playedPosition_, project_->Info.duration())));
    timeline_->revealCursor();
    refreshTimeLabel();
}

void MediaEditorController::onPlayEnded() {
    QMetaObject::invokeMethod(&uiContext_, [this] { setPlaying(false); }, Qt::QueuedConnection);
}

void MediaEditorController::addMediaLane(const VideoInfo& video) {
    insertLane(LaneWith(video, 0, video.IsPicture ? kPictureLaneMs : video.Duration),
               static_cast<int>(project_->Info.Lanes.size()));
}

void MediaEditorController::addToTimeline(const VideoInfo& video) {
    const int duration = video.IsPicture ? kPictureLaneMs : video.Duration;
    const int cursor = timeline_ ? timeline_->cursor() : 0;
    const int lane = timeline_ ? timeline_->selectedLane() : -1;
    if (lane < 0) {
        insertLane(LaneWith(video, cursor, duration), static_cast<int>(project_->Info.Lanes.size()));
        afterEdit();
        return;
    }
    MediaLane& target = *project_->Info.Lanes[lane];
    const int64_t start = IsFree(target, cursor, int64_t{cursor} + duration) ? cursor : target.end();
    target.insertFragment(*EditFragment::makeFragment(video, static_cast<int>(start), 0, duration));
    lanes_->rebuild(project_->Info);
    commit();
    afterEdit();
}

void MediaEditorController::insertHeadClip(const VideoInfo& video) {
    project_->Info.shiftAll(video.Duration);
    insertLane(LaneWith(video, 0, video.Duration), 0);
}

void MediaEditorController::appendTailClip(const VideoInfo& video) {
    insertLane(LaneWith(video, static_cast<int>(project_->Info.duration()), video.Duration),
               static_cast<int>(project_->Info.Lanes.size()));
}

void MediaEditorController::insertLane(std::unique_ptr<MediaLane> lane, int index) {
    auto& lanes = project_->Info.Lanes;
    lanes.insert(lanes.begin() + std::clamp(index, 0, static_cast<int>(lanes.size())), std::move(lane));
    lanes_->rebuild(project_->Info);
    if (timeline_) timeline_->relayout();
    commit();
    refreshTimeLabel();
}
