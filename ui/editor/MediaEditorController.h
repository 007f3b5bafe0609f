#pragma once
// The editor window's logic: binds the toolbar, the transport buttons, the lane list, the
// timeline control and the preview to the project's live timeline. Turns button presses into
// model operations, keeps the undo history (saving the project after every edit), drives
// playback and still frames through the preview engine, and opens the generate dialog.
// UI thread, except the PreviewDisplay calls, which come from the engine's threads.
// Defined in three files: MediaEditorController.cpp (controls, clicks, keys, menus),
// MediaEditorEditing.cpp (changes to the project and their undo steps) and
// MediaEditorPlayback.cpp (play head, playback, still frames, zoom).
#include <QObject>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "core/BroadcastReceiver.h"
#include "editor/PreviewDisplay.h"
#include "editor/PreviewPlayer.h"
#include "editor/UndoHistory.h"
#include "ui/BaseController.h"
#include "ui/editor/EditorKeys.h"
#include "ui/editor/LaneList.h"
#include "ui/editor/ScrollListener.h"

class CMediaEditControlUI;
class CSDLPlayerViewUI;
class EditItem;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QSlider;
class QStackedWidget;
class MediaResourceController;
class PictureResourceController;
class CaptionResourceController;
class HeadTailResourceController;
struct VideoInfo;

// Not a broadcast of the center's list: sent to make the editor show the still frame at its
// cursor, and to show a decoded picture in the preview.
inline constexpr BroadcastFilter kShowStillFrame = static_cast<BroadcastFilter>(17);
inline constexpr BroadcastFilter kShowPreviewFrame = static_cast<BroadcastFilter>(27);

class MediaEditorController : public BaseController,
                              public ScrollListener,
                              public BroadcastReceiver,
                              public PreviewDisplay {
public:
    // project: the edit history's project, edited in place. openedOnMediaFile sizes the
    // sound queue for one long file.
    MediaEditorController(CBaseWnd* window, EditItem* project, bool openedOnMediaFile);
    ~MediaEditorController() override;

    void Init() override;
    bool OnClick(TNotifyUI& msg) override;
    bool OnSelectChanged(TNotifyUI& msg) override;
    bool OnValueChanged(TNotifyUI& msg) override;
    bool OnTextChanged(TNotifyUI& msg) override;
    bool OnMenu(TNotifyUI& msg) override;
    void OnMenuClick(const QString& item) override;
    void OnReceive(BroadcastFilter key, void* object) override;
    void onScroll(int verticalPosition) override;

    // Adds a lane holding the whole file (20 s for a picture) after the others.
    void addMediaLane(const VideoInfo& video);
    // "添加到时间轴": the clip goes to the play head on the selected fragment's lane when it
    // fits there, else to the end of that lane; with nothing selected, to the play head on a
    // new lane.
    void addToTimeline(const VideoInfo& video);
    // Removes the marked range (else the selected fragment) and closes the gap on its lane,
    // or on every lane when that option is on. One undo step.
    void rippleDelete();
    // Runs a key's action; false when it does not apply.
    bool onKey(EditorKeys::Action action);
    // A logo placement edited in its pane: shown at once when it is the project's logo.
    void onLogoEdited(const CaptionItem& item);
    // Moves everything later by the clip's length and puts a lane with the clip first.
    void insertHeadClip(const VideoInfo& video);
    // Adds a lane with the clip at the end of the timeline.
    void appendTailClip(const VideoInfo& video);
    // After an edit: a snapshot for undo, the buttons, the project file.
    void commit();
    // Stops playback and shows the picture under the cursor.
    void showStillFrame();
    void applyZoom(int sliderValue);

    EditItem& project() { return *project_; }
    const UndoHistory& undoHistory() const { return history_; }
    CMediaEditControlUI* timeline() const { return timeline_; }
    CSDLPlayerViewUI* player() const { return player_; }
    PreviewPlayer& preview() { return *preview_; }
    LaneList& laneList() { return *lanes_; }
    MediaResourceController* mediaPane() const { return mediaPane_.get(); }
    PictureResourceController* picturePane() const { return picturePane_.get(); }
    CaptionResourceController* captionPane() const { return captionPane_.get(); }
    HeadTailResourceController* headTailPane() const { return headTailPane_.get(); }

    // PreviewDisplay (engine threads).
    void showFrame(AVFrame* frame) override;
    void onPlayPosition(int positionMs) override;
    void onPlayEnded() override;

private:
    void undo();
    void redo();
    void play();
    void pause();
    void playLane(int index);
    void generate();
    void closeEditor();
    void insertLane(std::unique_ptr<MediaLane> lane, int index);
    void refreshButtons();
    void refreshTimeLabel();
    void setPlaying(bool playing);
    void setCursorFromPlayback();
    void deleteSelected();
    // After an edit of the model: the timeline, the play head inside the project, the clock,
    // the picture.
    void afterEdit();
    // Moves the play head (kept inside the project) and shows the picture there.
    void moveCursor(int64_t timeMs);
    // Length of one picture at the play head, ms.
    int pictureStepMs();
    void syncZoomSlider();
    void zoomAroundPointer(double factor);
    void scrub(int timeMs);
    void requestStillFrame();
    void removeLane(int index);

    QCheckBox* rippleAllLanes_ = nullptr;
    QWidget* waitLabel_ = nullptr;
    QTimer waitTimer_;       // a still picture late by this much shows the waiting sign
    QTimer waitPoll_;        // hides the sign once the picture is there
    QTimer logoCommit_;      // a burst of logo edits becomes one undo step
    std::unique_ptr<EditorKeys> keys_;
    std::map<std::string, int> pictureMs_;  // per file: one picture's length
    int menuLane_ = -1;      // the lane whose menu is open

    EditItem* project_;
    const bool openedOnMediaFile_;
    UndoHistory history_;
    int lastZoomValue_ = -1;

    CMediaEditControlUI* timeline_ = nullptr;
    CSDLPlayerViewUI* player_ = nullptr;
    QAbstractButton* playBtn_ = nullptr;
    QAbstractButton* pauseBtn_ = nullptr;
    QAbstractButton* revokeBtn_ = nullptr;
    QAbstractButton* recoverBtn_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QStackedWidget* tabs_ = nullptr;

    std::unique_ptr<MediaResourceController> mediaPane_;
    std::unique_ptr<PictureResourceController> picturePane_;
    std::unique_ptr<CaptionResourceController> captionPane_;
    std::unique_ptr<HeadTailResourceController> headTailPane_;
    std::unique_ptr<LaneList> lanes_;

    // Receives the engine's reports on the UI thread; declared before preview_, so that the
    // engine's threads have ended before it goes (pending reports die with it).
    QObject uiContext_;
    std::atomic<int> playedPosition_{0};
    std::atomic<bool> positionPosted_{false};  // a position report is on its way to the UI thread
    std::unique_ptr<PreviewPlayer> preview_;
};
