// The editor's play head, playback, still frames and zoom.
#include <QAbstractButton>
#include <QCursor>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <climits>
#include <cmath>

#include "media/FFmpegReader.h"
#include "store/EditItem.h"
#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/editor/EditorClock.h"
#include "ui/editor/MediaEditorController.h"

namespace {

constexpr int kDefaultPictureMs = 40;  // when a file does not say its picture rate

}  // namespace

void MediaEditorController::applyZoom(int sliderValue) {
    // A repeat of the applied value is skipped. syncZoomSlider sets lastZoomValue_, so its own
    // slider move does not reapply a scale.
    if (sliderValue == lastZoomValue_) return;
    lastZoomValue_ = sliderValue;
    const CMediaEditControlUI::Scale scale = CMediaEditControlUI::ZoomScale(sliderValue);
    if (timeline_) timeline_->setScale(scale.pxPerUnit, scale.msPerUnit);
}

// The slider stands at the value nearest the scale set by other means.
void MediaEditorController::syncZoomSlider() {
    if (!zoomSlider_ || !timeline_) return;
    // Scales are compared on a log scale, so the distance reflects their ratio. For example, 2 and
    // 4 ms per px are as far apart as 20 and 40.
    const double wanted = std::log(timeline_->msPerPx());
    int best = zoomSlider_->value();
    double bestDistance = 1e300;
    // Tries every slider value and keeps the first one with the smallest distance.
    for (int v = zoomSlider_->minimum(); v <= zoomSlider_->maximum(); ++v) {
        const CMediaEditControlUI::Scale scale = CMediaEditControlUI::ZoomScale(v);
        const double distance = std::fabs(std::log(static_cast<double>(scale.msPerUnit) / scale.pxPerUnit) - wanted);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = v;
        }
    }
    // Signals are blocked while the slider is moved to match the scale set elsewhere.
    const QSignalBlocker quiet(zoomSlider_);
    zoomSlider_->setValue(best);
    lastZoomValue_ = best;
}

void MediaEditorController::zoomAroundPointer(double factor) {
    if (!timeline_) return;
    QWidget* view = timeline_->viewport();
    const QPoint pointer = view->mapFromGlobal(QCursor::pos());
    // The anchor is the pointer's x when it is over the timeline, otherwise the play head's x
    // clamped into the view.
    const int anchor = view->rect().contains(pointer) ? pointer.x()
                                                      : std::clamp(timeline_->cursorX(), 0, view->width());
    timeline_->zoomBy(factor, anchor);
}

void MediaEditorController::refreshTimeLabel() {
    if (!timeLabel_) return;
    const int cursor = timeline_ ? timeline_->cursor() : 0;
    timeLabel_->setText(QStringLiteral("%1 / %2").arg(EditorClock(cursor), EditorClock(project_->Info.duration())));
}

void MediaEditorController::afterEdit() {
    if (timeline_) {
        // Capped at INT_MAX because the timeline cursor is an int while the duration is 64-bit.
        const int end = static_cast<int>(std::min<int64_t>(project_->Info.duration(), INT_MAX));
        // An edit that shortened the project pulls the play head back to the new end.
        if (timeline_->cursor() > end) timeline_->setCursor(end);
        // A view that was fitted stays fitted after the length changes.
        if (timeline_->isFitted()) timeline_->zoomToFit();
        timeline_->relayout();
    }
    refreshTimeLabel();
    showStillFrame();
}

void MediaEditorController::moveCursor(int64_t timeMs) {
    if (!timeline_) return;
    const int64_t end = project_->Info.duration();
    // Clamped into 0..duration; for example, -600 becomes 0.
    timeline_->setCursor(static_cast<int>(std::clamp<int64_t>(timeMs, 0, end)));
    timeline_->relayout();
    timeline_->revealCursor();
    refreshTimeLabel();
    showStillFrame();
}

int MediaEditorController::pictureStepMs() {
    const EditFragment* fragment = timeline_ ? project_->Info.fragmentAt(timeline_->cursor()) : nullptr;
    // Pictures and places with no fragment step by the 40 ms default.
    if (!fragment || fragment->isPicture()) return kDefaultPictureMs;
    const std::string& path = fragment->Video.VideoPath;
    auto known = pictureMs_.find(path);
    // Each file is opened at most once. A failed open or an unusable rate also caches the default.
    if (known != pictureMs_.end()) return known->second;
    int step = kDefaultPictureMs;
    FFmpegReader reader(path, nullptr);
    if (reader.open(false)) {
        const AVRational rate = reader.frameRate(reader.findStream(AVMEDIA_TYPE_VIDEO));
        // Example: a rate of 25/1 gives 40 ms and 30000/1001 gives 33 ms. The step is never below
        // 1 ms.
        if (rate.num > 0 && rate.den > 0) step = std::max(1, static_cast<int>(std::lround(1000.0 * rate.den / rate.num)));
    }
    pictureMs_[path] = step;
    return step;
}

// The play head under the pointer: the newest position is decoded, older ones are dropped.
void MediaEditorController::scrub(int timeMs) {
    (void)timeMs;
    refreshTimeLabel();
    showStillFrame();
}

void MediaEditorController::setPlaying(bool playing) {
    // Exactly one of the two buttons shows, and onKey reads the pause button as the playing state.
    if (playBtn_) playBtn_->setVisible(!playing);
    if (pauseBtn_) pauseBtn_->setVisible(playing);
}

void MediaEditorController::showStillFrame() {
    if (!preview_) return;
    setPlaying(false);
    // The picture is chosen by the play head time and the player's format. The wait timers then
    // track its arrival.
    preview_->showStillFrame(project_->Info, timeline_ ? timeline_->cursor() : 0,
                             player_ ? player_->viewFormat() : VideoParams{});
    requestStillFrame();
}

void MediaEditorController::requestStillFrame() {
    // A request during the delay or the poll joins the wait already running instead of restarting
    // it.
    if (!waitTimer_.isActive() && !waitPoll_.isActive()) waitTimer_.start();
}

void MediaEditorController::play() {
    setPlaying(true);
    // Resumes a paused playback that has not ended; otherwise starts a new playback from the play
    // head.
    if (preview_->isPaused() && preview_->isPlaying() && !preview_->hasEnded()) {
        preview_->setPaused(false);
        return;
    }
    preview_->setPaused(false);
    int from = timeline_ ? timeline_->cursor() : 0;
    // At the end there is nothing left to play: start again from the beginning.
    if (from + PreviewPlayer::kEndToleranceMs >= project_->Info.duration()) from = 0;
    // The play head jumps to 0 when playback restarts from the end.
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
    // A copy of the lane in its own EditInfo, so only that lane is shown and heard.
    single.Lanes.push_back(project_->Info.Lanes[index]->clone());
    const auto& fragments = single.Lanes[0]->Fragments;
    // Starts at the first fragment's lane time, or at 0 for an empty lane.
    const int from = fragments.empty() ? 0 : fragments.front()->LaneTime;
    setPlaying(true);
    preview_->play(single, from, player_ ? player_->viewFormat() : VideoParams{});
}

// Engine threads: the display calls.
void MediaEditorController::showFrame(AVFrame* frame) {
    // Runs on an engine thread and hands the frame straight to the player.
    if (player_) player_->showFrame(frame);
}

void MediaEditorController::onPlayPosition(int positionMs) {
    // The newest position is stored first, so a report already queued reads it.
    playedPosition_ = positionMs;
    if (positionPosted_.exchange(true)) return;  // the report on its way takes the newest position
    // Queued on uiContext_, so setCursorFromPlayback runs on the UI thread and is dropped if
    // uiContext_ has been destroyed.
    QMetaObject::invokeMethod(&uiContext_, [this] { setCursorFromPlayback(); }, Qt::QueuedConnection);
}

void MediaEditorController::setCursorFromPlayback() {
    // Cleared first, so a position that arrives while this runs posts a new report.
    positionPosted_ = false;
    if (!timeline_) return;
    // The played position is capped at the project's duration.
    timeline_->setCursor(static_cast<int>(std::min<int64_t>(playedPosition_, project_->Info.duration())));
    timeline_->revealCursor();
    refreshTimeLabel();
}

void MediaEditorController::onPlayEnded() {
    // Only the buttons change, and that happens on the UI thread.
    QMetaObject::invokeMethod(&uiContext_, [this] { setPlaying(false); }, Qt::QueuedConnection);
}
