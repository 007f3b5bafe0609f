#pragma once
// One row of a history list, built from "edit_list_item.xml": cover, name, time, duration
// and size, the generation and upload of its file with their progress and buttons, playing,
// editing, the folder and deletion; a double click plays or edits, the context menu offers
// what the row's buttons do. The two kinds of rows (EditItemController, RecordItemController) say what the
// row is bound to; the logic of showing and driving tasks lives here once.
//
// Tasks outlive rows: they belong to EditTaskList and the upload manager. A row only listens
// (through one TaskEventRelay per task kind), and lets go when it is rebound or removed.
// UI thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "editor/GenerationPace.h"
#include "ui/BaseController.h"
#include "ui/history/EventHook.h"
#include "ui/history/TaskEventRelay.h"
#include "ui/history/UploadRetryView.h"

class BaseHistoryController;
class CElidedLabelUI;
class EditTask;
class QAbstractButton;
class QLabel;
class CMyProgressUI;
class UploadTask;

class HistoryItemController : public BaseController {
public:
    enum class TaskKind { Upload, Generation };

    // Builds the row's controls (not yet placed in a list).
    HistoryItemController(CBaseWnd* window, BaseHistoryController* list);
    ~HistoryItemController() override;

    QWidget* root() const { return root_; }
    int index() const { return index_; }
    // The records above this row's were removed: its record moved up with it.
    void setIndex(int index) { index_ = index; }

    // Binds the row to the index-th record of its list and shows it. Kinds set their record
    // first, then call this.
    virtual void bindItem(int index);
    // Lets go of the tasks and hands the widgets to Qt for deletion (the row may be in the
    // middle of handling a click); the controller can be destroyed any time after.
    void retire();
    // What "清除记录" does after its question: stops and drops the row's tasks, deletes the
    // record. The caller removes the row.
    void deleteItem();
    // The id of the bound record in its history.
    virtual int recordId() const = 0;
    // Marks the row as the one the user is looking for (just recorded, just sent to
    // generation).
    void setFresh(bool fresh);

    bool OnClick(TNotifyUI& msg) override;

protected:
    virtual std::string outputPath() const = 0;
    // The name line: what kind of name, then the name (only the name is ever cut short).
    virtual std::string namePrefix() const = 0;
    virtual std::string nameText() const = 0;
    virtual std::string timeText() const = 0;
    virtual std::string sourcePath() const = 0;
    virtual std::string coverPath() const = 0;
    virtual UploadTask* findUploadTask() const;
    virtual EditTask* findGenerationTask() const { return nullptr; }
    virtual bool isGenerated() const = 0;
    virtual bool showsStateTip() const = 0;
    // A double click plays the video (true) or opens the editor.
    virtual bool doubleClickPlays() const = 0;
    // The length of what the row's video is made of when the record knows it; otherwise it
    // is read from the file.
    virtual std::optional<int64_t> timelineDurationMs() const { return std::nullopt; }
    virtual void deleteRecord() = 0;
    virtual void onUploaded() = 0;
    // Opens the media editor on the record; false when it could not be opened (the reason
    // already shown).
    virtual bool createEditorWindow() = 0;
    // True when every file the record needs exists; otherwise the first missing path.
    virtual bool checkFiles(std::string* missing) const = 0;
    // Generation only: starts a generation of the record, listened to by listener; null
    // when the record cannot be generated (its reason already shown).
    virtual EditTask* startGeneration(StatusChangedListener<long long>* listener);
    // Generation only: the total the generation's progress counts towards, ms.
    virtual long long generationTotal() const { return 0; }

    // Shows a message box with the product title.
    int Say(const std::string& text, bool yesNo = false) const;

private:
    template <class T = QWidget>
    T* Control(const char* name);

    void showCover();
    void showStateTip();
    // Duration and size; a duration not read yet is shown once read.
    void showFacts();
    void showTasks();
    // The action button of a row without a task in progress.
    void showActionButton(TaskKind kind);
    void showTaskState(TaskKind kind, int status);
    void showPercent(long long progress);
    // A running generation's status label says how long the rest takes, once measured.
    void showTimeLeft(long long progress);
    void onTaskEvent(TaskKind kind, TaskEvent event, const std::string& text);
    void onTaskProgress(TaskKind kind, long long value);
    void onGenerationCompleted();

    void onPlay();
    void onDoubleClick();
    void showContextMenu();
    void onGenerate();
    void onUpload();
    void onResume();
    void onPause();
    void onCancel();
    void onEdit();
    void onDelete();
    // Stops and drops the row's generation and upload.
    void dropTasks();
    // The upload's file changed under it: asks whether to upload it afresh, and does.
    void askFreshUpload();
    // A wait for the network is over: the row shows the upload's state again.
    void onUploadWaitEnded();

    BaseHistoryController* list_;
    QPointer<QWidget> root_;
    QWidget* cover_;
    QLabel* editTip_;
    QWidget* nameContainer_;
    CElidedLabelUI* fileNameLabel_;
    QAbstractButton* openDirBtn_;
    CElidedLabelUI* timeLabel_;
    CElidedLabelUI* factsLabel_;
    QAbstractButton* uploadBtn_;
    QAbstractButton* generateBtn_;
    QWidget* statusContainer_;
    QLabel* statusLabel_;
    CMyProgressUI* progress_;
    QLabel* progressLabel_;
    QAbstractButton* resumeBtn_;
    QAbstractButton* pauseBtn_;
    QAbstractButton* cancelBtn_;
    QAbstractButton* playBtn_;
    QAbstractButton* editBtn_;
    QAbstractButton* deleteItemBtn_;

    int index_ = -1;
    UploadTask* uploadTask_ = nullptr;      // the upload shown, or null
    EditTask* generationTask_ = nullptr;    // the generation shown, or null
    TaskKind statusKind_ = TaskKind::Upload;  // the task the status buttons act on
    long long total_ = 0;                   // what 100% is: bytes, or ms of the project
    int lastPercent_ = -1;                  // shown on the bar; -1 before the first
    GenerationPace generationPace_;         // measured from the start or resume shown
    int64_t timeLeftShownMs_ = 0;           // when the time left was last written
    int statusLabelMaxWidth_ = 0;           // the skin's; the time left may need more
    TaskEventRelay uploadRelay_;
    TaskEventRelay generationRelay_;
    UploadRetryView uploadRetry_;  // after the labels it writes to
    // A resume was clicked: a failure for a changed file that follows it asks at once.
    bool askIfChanged_ = false;
    std::unique_ptr<EventHook> rowEvents_;  // double clicks and context menus on the row
    QObject guard_;  // context of answers from background work: they go with the row
};
