#include "ui/editor/MediaEditorController.h"

#include <QAbstractButton>
#include <QFileInfo>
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
#include "ui/toolkit/MessageBox.h"

namespace {

constexpr int kPictureLaneMs = 20000;  // a picture put on the timeline shows this long
constexpr int kStepMs = 1000;          // back and forward buttons
constexpr int kDefaultZoom = 60;

QString Clock(int64_t ms) { return QString::fromStdString(FormatClock(static_cast<int>(ms))); }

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
    BroadcastCenter::instance().Unregister(this);
    preview_.reset();  // stops playback, still frames and the sound output's pulls first
}

void MediaEditorController::Init() {
    for (const char* name : {"closeBtn", "zoomInBtn", "zoomOutBtn", "deleteFragmentBtn", "cutBtn", "dpartitioningBtn",
                             "backBtn", "forwardBtn", "generateBtn", "mediaOption", "picOption", "captionOption",
                             "headTailOption"})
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

    for (BroadcastFilter key : {kShowStillFrame, TimelineEdited, TimelineMoved, InsertHead, InsertTail, SetCaption,
                                kShowPreviewFrame})
        BroadcastCenter::instance().Register(this, key);

    history_.reset(project_->Info);
    project_->Save();
    if (timeline_) {
        timeline_->setModel(&project_->Info);
        timeline_->setScrollListener(this);
    }
    lanes_ = std::make_unique<LaneList>(FindControl(QStringLiteral("listView")), [this](QWidget* row) {
        window()->AttachControls(row);
        for (const char* name : {"seeOption", "hearOption", "laneNameEdit", "lanePlayBtn"})
            if (QWidget* control = row->findChild<QWidget*>(QString::fromLatin1(name))) Tag(control);
    });
    lanes_->rebuild(project_->Info);
    if (player_) player_->setLogo(project_->Info.Caption ? &*project_->Info.Caption : nullptr);

    mediaPane_ = std::make_unique<MediaResourceController>(window(), *this);
    picturePane_ = std::make_unique<PictureResourceController>(window(), *this);
    captionPane_ = std::make_unique<CaptionResourceController>(window());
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
    } else if (name == QLatin1String("deleteFragmentBtn")) {
        if (timeline_ && timeline_->selected()) {
            project_->Info.removeFragment(*timeline_->selected());
            timeline_->clearSelection();
            timeline_->relayout();
        }
        commit();
        showStillFrame();
    } else if (name == QLatin1String("cutBtn")) {
        if (timeline_) timeline_->cutMarked();
        commit();
        showStillFrame();
    } else if (name == QLatin1String("dpartitioningBtn")) {
        if (timeline_) timeline_->splitAtCursor();
        commit();
        showStillFrame();
    } else if (name == QLatin1String("revokeBtn")) {
        undo();
    } else if (name == QLatin1String("recoverBtn")) {
        redo();
    } else if (name == QLatin1String("playBtn")) {
        play();
    } else if (name == QLatin1String("pauseBtn")) {
        pause();
    } else if (name == QLatin1String("backBtn") || name == QLatin1String("forwardBtn")) {
        if (timeline_) {
            const int step = name == QLatin1String("backBtn") ? -kStepMs : kStepMs;
            timeline_->setCursor(std::max(0, timeline_->cursor() + step));
            timeline_->relayout();
        }
        refreshTimeLabel();
        showStillFrame();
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

bool MediaEditorController::OnMenu(TNotifyUI&) { return false; }

void MediaEditorController::OnMenuClick(const QString& item) {
    mediaPane_->OnMenuClick(item);
    picturePane_->OnMenuClick(item);
}

void MediaEditorController::OnReceive(BroadcastFilter key, void* object) {
    switch (key) {
    case TimelineEdited:
        commit();
        refreshTimeLabel();
        showStillFrame();
        break;
    case TimelineMoved:
        refreshTimeLabel();
        showStillFrame();
        break;
    case InsertHead:
        if (object) insertHeadClip(*static_cast<VideoInfo*>(object));
        showStillFrame();
        break;
    case InsertTail:
        if (object) appendTailClip(*static_cast<VideoInfo*>(object));
        showStillFrame();
        break;
    case SetCaption:
        if (object) project_->Info.Caption = *static_cast<CaptionItem*>(object);
        else project_->Info.Caption.reset();
        if (player_) player_->setLogo(project_->Info.Caption ? &*project_->Info.Caption : nullptr);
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
    refreshTimeLabel();
    showStillFrame();
}

void MediaEditorController::redo() {
    if (!history_.redo(project_->Info)) return;
    if (player_) player_->setLogo(project_->Info.Caption ? &*project_->Info.Caption : nullptr);
    lanes_->rebuild(project_->Info);
    if (timeline_) timeline_->relayout();
    refreshButtons();
    project_->Save();
    refreshTimeLabel();
    showStillFrame();
}

void MediaEditorController::refreshButtons() {
    if (revokeBtn_) revokeBtn_->setEnabled(history_.canUndo());
    if (recoverBtn_) recoverBtn_->setEnabled(history_.canRedo());
}

void MediaEditorController::refreshTimeLabel() {
    if (!timeLabel_) return;
    const int cursor = timeline_ ? timeline_->cursor() : 0;
    timeLabel_->setText(QStringLiteral("%1/%2").arg(Clock(cursor), Clock(project_->Info.duration())));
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
    timeline_->setCursor(playedPosition_);
    refreshTimeLabel();
}

void MediaEditorController::onPlayEnded() {
    QMetaObject::invokeMethod(&uiContext_, [this] { setPlaying(false); }, Qt::QueuedConnection);
}

void MediaEditorController::addMediaLane(const VideoInfo& video) {
    insertLane(LaneWith(video, 0, video.IsPicture ? kPictureLaneMs : video.Duration),
               static_cast<int>(project_->Info.Lanes.size()));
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
