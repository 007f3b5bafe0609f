/*
 * Drives one history row. The constructor loads the row skin and looks up its named child
 * controls, and bindItem fills them from what the subclass overrides report. Two TaskEventRelay
 * objects forward the events and progress of the row's tasks into onTaskEvent and onTaskProgress.
 * isGenerated picks which task the row follows: the upload for a generated project, otherwise the
 * generation, and statusKind_ records which one the status buttons act on. Clicks arrive through
 * OnClick, while double clicks and context menus arrive through an EventHook on the root widget.
 */
#include "ui/history/HistoryItemController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QCursor>
#include <QAction>
#include <chrono>
#include <filesystem>

#include "core/BroadcastCenter.h"
#include "editor/EditTaskList.h"
#include "net/LoginInfo.h"
#include "net/UploadManager.h"
#include "ui/CMyProgressUI.h"
#include "ui/FileDialogs.h"
#include "ui/history/BaseHistoryController.h"
#include "ui/history/CElidedLabelUI.h"
#include "ui/history/CoverMaker.h"
#include "ui/history/FileFacts.h"
#include "ui/history/RowFacts.h"
#include "ui/main/CLoginWnd.h"
#include "ui/toolkit/BkImagePainter.h"
#include "ui/toolkit/MenuWnd.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/SkinLoader.h"

namespace {

const QString kProductTitle = QStringLiteral("Quillcast");
const QSize kCoverSize(156, 100);
const char kMissingSourceImage[] = "file='main/nofile2.png'";

// Colours of the status label and the state tip (ARGB).
const QColor kStatusColour(0x28, 0x28, 0x28);
const QColor kFailedColour(0xE6, 0x00, 0x00);
const QColor kGeneratedColour(0xF3, 0x98, 0x00);
const QColor kStoredColour(0x32, 0xB1, 0x6C);

struct StatusTexts {
    const char* upload;
    const char* generation;
};

// Any other status, such as running, not started or cancelled, gets the progress texts.
StatusTexts StatusLabelFor(int status) {
    switch (status) {
    case kTaskPaused: return {"暂停上传", "暂停编码"};
    case kTaskCompleted: return {"上传完成", "编码完成"};
    case kTaskFailed: return {"上传失败", "编码出错"};
    default: return {"上传进度", "编码进度"};
    }
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetTextColour(QLabel* label, const QColor& colour) {
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

// The status label's colours are dark; a light chip keeps them readable on the dark rows.
void SetStatusColour(QLabel* label, const QColor& colour) {
    label->setStyleSheet(QStringLiteral("color: %1; background: #E4E8ED; border-radius: 4px;")
                             .arg(colour.name()));
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

template <class T>
T* HistoryItemController::Control(const char* name) {
    // Lookup is by object name and class, so every control the constructor names must exist in the
    // skin with that class; later code uses these pointers directly.
    T* control = root_ ? root_->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (control) Tag(control);
    return control;
}

HistoryItemController::HistoryItemController(CBaseWnd* window, BaseHistoryController* list)
    : BaseController(window),
      list_(list),
      root_(LoadSkin(QStringLiteral("edit_list_item.xml"), nullptr)),
      cover_(Control("cover")),
      editTip_(Control<QLabel>("editTip")),
      nameContainer_(Control("nameContainer")),
      fileNameLabel_(Control<CElidedLabelUI>("fileNameLabel")),
      openDirBtn_(Control<QAbstractButton>("openDirBtn")),
      timeLabel_(Control<CElidedLabelUI>("timeLabel")),
      factsLabel_(Control<CElidedLabelUI>("factsLabel")),
      uploadBtn_(Control<QAbstractButton>("uploadBtn")),
      generateBtn_(Control<QAbstractButton>("generateBtn")),
      statusContainer_(Control("statusContainer")),
      statusLabel_(Control<QLabel>("statusLabel")),
      progress_(Control<CMyProgressUI>("progress")),
      progressLabel_(Control<QLabel>("progressLabel")),
      resumeBtn_(Control<QAbstractButton>("resumeBtn")),
      pauseBtn_(Control<QAbstractButton>("pauseBtn")),
      cancelBtn_(Control<QAbstractButton>("cancelBtn")),
      playBtn_(Control<QAbstractButton>("playBtn")),
      editBtn_(Control<QAbstractButton>("editBtn")),
      deleteItemBtn_(Control<QAbstractButton>("deleteItemBtn")),
      uploadRelay_([this](TaskEvent event, const std::string& text) {
                       onTaskEvent(TaskKind::Upload, event, text);
                   },
                   [this](long long value) { onTaskProgress(TaskKind::Upload, value); }),
      generationRelay_([this](TaskEvent event, const std::string& text) {
                           onTaskEvent(TaskKind::Generation, event, text);
                       },
                       [this](long long value) { onTaskProgress(TaskKind::Generation, value); }),
      uploadRetry_(statusLabel_, progressLabel_, [this] { onUploadWaitEnded(); }) {
    // The skin's limit is kept so showTaskState can restore it after showTimeLeft lifts it for the
    // longer time-left text.
    statusLabelMaxWidth_ = statusLabel_->maximumWidth();
    // The cover's own background shows around pictures of another shape.
    cover_->setAutoFillBackground(true);
    QPalette palette = cover_->palette();
    palette.setColor(QPalette::Window, Qt::black);
    cover_->setPalette(palette);
    // Only these two event types were registered, so any event reaching the lambda that is not a
    // context menu is the double click.
    rowEvents_ = std::make_unique<EventHook>(
        root_, std::initializer_list<QEvent::Type>{QEvent::MouseButtonDblClick, QEvent::ContextMenu},
        [this](QEvent* event) {
            if (event->type() == QEvent::ContextMenu) showContextMenu();
            else onDoubleClick();
        });
}

// deleteLater defers deletion to the event loop, so the widgets outlive the event being handled,
// which may be a click on this row. After retire root_ is null and nothing is scheduled twice.
HistoryItemController::~HistoryItemController() {
    uploadRelay_.detach();
    generationRelay_.detach();
    if (root_) root_->deleteLater();
}

// Clearing root_ after scheduling deletion makes the destructor skip it and turns the pending
// duration callback in showFacts into a no-op. hide takes the row off screen at once, because
// deletion waits for the event loop.
void HistoryItemController::retire() {
    uploadRelay_.detach();
    uploadRetry_.detach();
    generationRelay_.detach();
    if (!root_) return;
    root_->hide();
    root_->deleteLater();
    root_ = nullptr;
}

// Binding: stop listening to what the row showed, then cover, state tip, texts, tasks.
void HistoryItemController::bindItem(int index) {
    index_ = index;
    // The row stops listening to the tasks of the record it showed before, so their events can no
    // longer change it; the task pointers are cleared so showTasks looks them up again for the new
    // record.
    uploadRelay_.detach();
    uploadRetry_.detach();
    generationRelay_.detach();
    uploadTask_ = nullptr;
    generationTask_ = nullptr;
    showCover();
    showStateTip();
    fileNameLabel_->setName(QString::fromStdString(namePrefix()), QString::fromStdString(nameText()));
    timeLabel_->setName(QString(), QString::fromStdString(timeText()));
    showFacts();
    showTasks();
    // Laid out now rather than on the next turn of the event loop: the name is cut to the
    // width it gets, and that width depends on the texts and buttons just set.
    nameContainer_->layout()->invalidate();
    if (root_->layout()) root_->layout()->activate();
}

void HistoryItemController::setFresh(bool fresh) {
    if (!root_ || root_->property("fresh").toBool() == fresh) return;
    root_->setProperty("fresh", fresh);
    // Style sheets read properties when a widget is polished.
    root_->style()->unpolish(root_);
    root_->style()->polish(root_);
    root_->update();
}

void HistoryItemController::showFacts() {
    RowFacts facts;
    facts.generated = isGenerated();
    facts.durationMs = timelineDurationMs();
    const std::string path = outputPath();
    // Existence and size are only looked at for a generated record; a record that is not generated
    // shows just the timeline duration, if it has one.
    if (facts.generated) {
        const FileStat stat = StatFile(path);
        facts.fileExists = stat.exists;
        facts.sizeBytes = stat.sizeBytes;
        if (!facts.durationMs && stat.exists) {
            facts.durationMs = CachedDurationMs(path, stat);
            if (!facts.durationMs) {
                // The answer is tied to guard_, so it is dropped with the controller. The
                // outputPath check covers a row rebound to another record during the read, and the
                // second showFacts finds the duration in the cache because Deliver stores it
                // before calling back.
                RequestDurationMs(&guard_, path, stat, [this, path](int64_t) {
                    if (root_ && outputPath() == path) showFacts();
                });
            }
        }
    }
    factsLabel_->setName(QString(), QString::fromStdString(FactsText(facts)));
}

void HistoryItemController::showCover() {
    const std::string source = sourcePath();
    const std::string cover = coverPath();
    ForgetCover(cover_);
    // Cases in order: a source that is set but missing shows the missing-file picture even when a
    // cover exists; no cover path leaves the background empty; a cover path without its file stays
    // blank until RequestCoverWhenDrawn makes it.
    if (!source.empty() && !FileExists(source)) {
        BkImagePainter::Set(cover_, QString::fromLatin1(kMissingSourceImage));
    } else if (cover.empty()) {
        BkImagePainter::Set(cover_, QString());
    } else if (!FileExists(cover)) {
        BkImagePainter::Set(cover_, QString());
        RequestCoverWhenDrawn(cover_, source, cover, kCoverSize);
    } else {
        BkImagePainter::Set(cover_, CoverImageDescription(cover));
    }
}

void HistoryItemController::showStateTip() {
    // A video that exists can be played; editing is always offered (a generated project
    // is opened again to be changed and generated anew).
    const bool generated = isGenerated();
    playBtn_->setVisible(generated);
    if (!showsStateTip()) {
        editTip_->hide();
        return;
    }
    editTip_->setText(generated ? QStringLiteral("已生成") : QStringLiteral("已暂存"));
    SetTextColour(editTip_, generated ? kGeneratedColour : kStoredColour);
    editTip_->show();
}

void HistoryItemController::showTasks() {
    // For example, an upload with 50 of 200 bytes sent binds with total_ 200 and shows 25%. With
    // no task the row offers the button of the same kind instead.
    const TaskKind kind = isGenerated() ? TaskKind::Upload : TaskKind::Generation;
    AsynTask<long long>* task = nullptr;
    if (kind == TaskKind::Upload) {
        uploadTask_ = findUploadTask();
        task = uploadTask_;
        if (uploadTask_) total_ = uploadTask_->fileSize();
    } else {
        generationTask_ = findGenerationTask();
        task = generationTask_;
        if (generationTask_) total_ = generationTotal();
    }
    if (!task) {
        showActionButton(kind);
        return;
    }
    // Reset so that showPercent writes even a value equal to what the row showed for its previous
    // record.
    lastPercent_ = -1;
    showTaskState(kind, task->status());
    if (task->status() == kTaskFailed)
        statusLabel_->setToolTip(QString::fromStdString(task->failureText()));
    // A generation's bar starts at 0 here; its real progress comes only through the relay.
    showPercent(kind == TaskKind::Upload ? uploadTask_->uploadedSize() : 0);
    if (task->status() == kTaskCompleted) return;
    (kind == TaskKind::Upload ? uploadRelay_ : generationRelay_).attach(task);
    if (kind == TaskKind::Upload) uploadRetry_.attach(uploadTask_);
}

void HistoryItemController::showActionButton(TaskKind kind) {
    statusContainer_->hide();
    uploadBtn_->setVisible(kind == TaskKind::Upload);
    generateBtn_->setVisible(kind == TaskKind::Generation);
}

void HistoryItemController::showTaskState(TaskKind kind, int status) {
    statusKind_ = kind;
    const bool upload = kind == TaskKind::Upload;
    uploadBtn_->hide();
    generateBtn_->hide();
    statusContainer_->show();
    const StatusTexts texts = StatusLabelFor(status);
    // Restored on every state change because showTimeLeft may have lifted the limit.
    statusLabel_->setMaximumWidth(statusLabelMaxWidth_);
    statusLabel_->setText(QString::fromUtf8(upload ? texts.upload : texts.generation));
    if (!upload && status == kTaskRunning) {
        // The pace is measured from what is already done: with total_ 60000 ms and lastPercent_ 25
        // it starts at 15000, and the -1 of a fresh bind counts as 0. Zeroing timeLeftShownMs_
        // keeps the one-second throttle from holding back the first estimate.
        generationPace_.start(std::max(lastPercent_, 0) * total_ / 100, SteadyMs());
        timeLeftShownMs_ = 0;
    }
    SetStatusColour(statusLabel_, status == kTaskFailed ? kFailedColour : kStatusColour);
    // A failure keeps the tool tip that its caller sets with the reason; any other state clears a
    // stale reason.
    if (status != kTaskFailed) statusLabel_->setToolTip(QString());
    // A task that never ran (or was cancelled while paused) waits to be started, as a
    // paused one waits to be woken.
    const bool running = status == kTaskRunning;
    const bool done = status == kTaskCompleted;
    pauseBtn_->setVisible(running);
    resumeBtn_->setVisible(!running && !done);
    cancelBtn_->setVisible(!done);
    pauseBtn_->setToolTip(upload ? QStringLiteral("暂停上传") : QStringLiteral("暂停编码"));
    resumeBtn_->setToolTip(upload ? QStringLiteral("继续上传") : QStringLiteral("继续编码"));
    cancelBtn_->setToolTip(upload ? QStringLiteral("取消上传") : QStringLiteral("取消编码"));
}

void HistoryItemController::showPercent(long long progress) {
    // The percent is progress*100/total_ clamped to 0..100, or 0 while total_ is 0; 3 of 8 gives
    // 37. It is written only on change, so frequent progress callbacks do not redraw the bar.
    const int percent = total_ > 0 ? int(std::clamp<long long>(progress * 100 / total_, 0, 100)) : 0;
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    progress_->setValue(percent);
    progressLabel_->setText(QStringLiteral("%1%").arg(percent));
}

void HistoryItemController::onTaskProgress(TaskKind kind, long long value) {
    // Progress from a relay of the other kind is ignored, because the bar shows only statusKind_'s
    // task.
    if (kind != statusKind_) return;
    showPercent(value);
    if (kind == TaskKind::Generation) showTimeLeft(value);
}

void HistoryItemController::showTimeLeft(long long progress) {
    const int64_t now = SteadyMs();
    // Updates at most once a second, and only while the shown generation runs; without an estimate
    // the label keeps its status text. Once written, the label may grow past the skin's width.
    if (!generationTask_ || generationTask_->status() != kTaskRunning || now - timeLeftShownMs_ < 1000) return;
    const std::optional<int64_t> left = generationPace_.secondsLeft(progress, total_, now);
    if (!left) return;
    timeLeftShownMs_ = now;
    statusLabel_->setMaximumWidth(QWIDGETSIZE_MAX);
    statusLabel_->setText(QString::fromStdString(TimeLeftText(*left)));
}

void HistoryItemController::onTaskEvent(TaskKind kind, TaskEvent event, const std::string& text) {
    switch (event) {
    case TaskEvent::Started:
    case TaskEvent::Resumed: showTaskState(kind, kTaskRunning); break;
    case TaskEvent::Paused: showTaskState(kind, kTaskPaused); break;
    case TaskEvent::Failed:
        showTaskState(kind, kTaskFailed);
        statusLabel_->setToolTip(QString::fromStdString(text));
        // A failure for a changed file asks about a fresh upload only right after a resume;
        // askFreshUpload clears the flag, so the question comes once.
        if (kind == TaskKind::Upload && askIfChanged_ && uploadTask_ &&
            uploadTask_->needsFreshUpload())
            askFreshUpload();
        break;
    case TaskEvent::Completed:
        if (kind == TaskKind::Generation) {
            onGenerationCompleted();
        } else {
            // The upload is let go before the record is told. The bar is then set from total_, so
            // it reads 100% whatever the last progress was.
            uploadRelay_.detach();
            uploadRetry_.detach();
            onUploaded();
            showPercent(total_);
            showTaskState(kind, kTaskCompleted);
        }
        break;
    }
}

void HistoryItemController::onGenerationCompleted() {
    generationRelay_.detach();
    // EditTaskList has recorded the project as generated and let go of the task.
    EditTaskList::instance().removeTask(generationTask_);
    // The row now offers the upload, and the tip and facts are redrawn because the project counts
    // as generated.
    showActionButton(TaskKind::Upload);
    showStateTip();
    showFacts();
}

bool HistoryItemController::OnClick(TNotifyUI& msg) {
    QWidget* sender = msg.pSender;
    if (sender == openDirBtn_) ShowInExplorer(outputPath());
    else if (sender == playBtn_) onPlay();
    else if (sender == generateBtn_) onGenerate();
    else if (sender == uploadBtn_) onUpload();
    else if (sender == resumeBtn_) onResume();
    else if (sender == pauseBtn_) onPause();
    else if (sender == cancelBtn_) onCancel();
    else if (sender == editBtn_) onEdit();
    else if (sender == deleteItemBtn_) onDelete();
    return false;
}

int HistoryItemController::Say(const std::string& text, bool yesNo) const {
    return ShowMessage(window(), QString::fromStdString(text), kProductTitle,
                       yesNo ? MessageButtons::YesNo : MessageButtons::Ok);
}

UploadTask* HistoryItemController::findUploadTask() const {
    return GetUploadManager().findTask(outputPath());
}

EditTask* HistoryItemController::startGeneration(StatusChangedListener<long long>*) {
    return nullptr;
}

void HistoryItemController::onPlay() {
    const std::string path = outputPath();
    if (!FileExists(path)) {
        Say(path + "丢失，无法播放");
        return;
    }
    PlayFile(path);
}

void HistoryItemController::onDoubleClick() {
    // Playing is chosen only when the kind asks for it and the play button is visible; either way
    // a button is clicked, so the same checks run as for a real click.
    QAbstractButton* action = doubleClickPlays() && playBtn_->isVisibleTo(root_) ? playBtn_ : editBtn_;
    action->click();
}

// The menu offers what the row's buttons offer now, in their order, and clicks them.
void HistoryItemController::showContextMenu() {
    // QPointer makes a menu choice do nothing if its button was deleted by then.
    // isVisibleTo(root_) judges visibility within the row, whether or not the row itself is on
    // screen.
    std::vector<std::pair<QString, QPointer<QAbstractButton>>> offered;
    for (QAbstractButton* button : {playBtn_, editBtn_, openDirBtn_, generateBtn_, uploadBtn_, pauseBtn_,
                                    resumeBtn_, cancelBtn_, deleteItemBtn_})
        if (button->isVisibleTo(root_)) offered.emplace_back(button->objectName(), button);
    MenuWnd* menu = MenuWnd::Create(QStringLiteral("history_item_menu.xml"), [offered](const QString& name) {
        for (const auto& [itemName, button] : offered)
            if (itemName == name && button) button->click();
    }, root_);
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        auto found = std::find_if(offered.begin(), offered.end(),
                                  [action](const auto& entry) { return entry.first == action->objectName(); });
        // Actions are matched to buttons by object name, so the menu skin's action names must
        // equal the row skin's button names; actions without a visible button are hidden.
        action->setVisible(found != offered.end());
        // The status buttons say in their tool tips whether they act on an upload or a generation.
        if (found != offered.end() && found->second->text().isEmpty() && !found->second->toolTip().isEmpty())
            action->setText(found->second->toolTip());
    }
    menu->ShowAt(QCursor::pos());
}

void HistoryItemController::onGenerate() {
    // startGeneration has already given the relay to the task as its listener, and attach makes
    // the relay forward to this row. execute comes last, after total_ and the running state are
    // set.
    EditTask* task = startGeneration(&generationRelay_);
    if (!task) return;
    generationRelay_.attach(task);
    generationTask_ = task;
    list_->onRowStartedGeneration(task);
    total_ = generationTotal();
    lastPercent_ = -1;
    showTaskState(TaskKind::Generation, kTaskRunning);
    showPercent(0);
    task->execute(1);
}

void HistoryItemController::onUpload() {
    const std::string path = outputPath();
    // When AskToLogIn returns false, the upload is not started.
    if (GetLoginInfo().token().empty() && !AskToLogIn(window())) return;
    if (!FileExists(path)) {
        Say(path + "丢失，无法上传");
        return;
    }
    // This may be an existing upload of the same path, so the bar starts from what it has already
    // sent.
    UploadTask* task = GetUploadManager().getOrCreateTask(path);
    uploadTask_ = task;
    total_ = task->fileSize();
    lastPercent_ = -1;
    showTaskState(TaskKind::Upload, kTaskRunning);
    showPercent(task->uploadedSize());
    uploadRelay_.attach(task);
    uploadRetry_.attach(task);
    task->execute(1);
}

void HistoryItemController::onResume() {
    AsynTask<long long>* task = nullptr;
    if (statusKind_ == TaskKind::Upload) {
        // Without a login the upload would only fail again.
        if (GetLoginInfo().token().empty() && !AskToLogIn(window())) return;
        const std::string path = outputPath();
        if (!FileExists(path)) {
            Say(path + "丢失，无法上传");
            return;
        }
        // A changed file cannot continue its upload, so the question replaces the resume.
        // Otherwise askIfChanged_ makes a later failure for a change ask at once.
        if (uploadTask_ && uploadTask_->needsFreshUpload()) {
            askFreshUpload();
            return;
        }
        askIfChanged_ = true;
        task = uploadTask_;
    } else {
        std::string missing;
        if (!checkFiles(&missing)) {
            Say(missing + "丢失，无法生成目标文件");
            return;
        }
        task = generationTask_;
    }
    if (!task) return;
    const int status = task->status();
    // Tasks that never ran, failed or were cancelled are executed anew, and paused ones are
    // resumed; a running or completed task is left as it is.
    if (status == kTaskNotStarted || status == kTaskFailed || status == kTaskCancelled)
        task->execute(1);
    else if (status == kTaskPaused)
        task->resume();
    if (statusKind_ == TaskKind::Upload) uploadTask_->saveTaskFile();
}

void HistoryItemController::onPause() {
    if (statusKind_ == TaskKind::Upload && uploadTask_) {
        uploadTask_->pause();
        uploadTask_->saveTaskFile();
    } else if (statusKind_ == TaskKind::Generation && generationTask_) {
        generationTask_->pause();
    }
}

// Each branch stops listening before the task is removed, then offers the start button of the same
// kind.
void HistoryItemController::onCancel() {
    if (statusKind_ == TaskKind::Generation) {
        generationRelay_.detach();
        EditTaskList::instance().removeTask(generationTask_);
        showActionButton(TaskKind::Generation);
    } else {
        uploadRelay_.detach();
        uploadRetry_.detach();
        if (uploadTask_) GetUploadManager().removeTask(uploadTask_->id());
        uploadTask_ = nullptr;
        showActionButton(TaskKind::Upload);
    }
}

void HistoryItemController::onEdit() {
    // Only a running or paused generation blocks editing, and only a yes removes it; the row then
    // goes back to offering generation.
    EditTask* running = findGenerationTask();
    if (running && (running->status() == kTaskRunning || running->status() == kTaskPaused)) {
        if (Say("正在生成视频，是否取消生成并重新编辑？", true) != kMessageYes) return;
        generationRelay_.detach();
        EditTaskList::instance().removeTask(running);
        generationTask_ = nullptr;
        showActionButton(TaskKind::Generation);
    }
    std::string missing;
    if (!checkFiles(&missing)) {
        Say(missing + "丢失，无法编辑");
        return;
    }
    // The editor stands alone while it is open; it shows the other windows when it closes.
    BroadcastCenter::instance().Send(HideWindows);
    // If the editor could not be opened, the windows hidden for it are shown again.
    if (!createEditorWindow()) BroadcastCenter::instance().Send(ShowWindows);
}

void HistoryItemController::onDelete() {
    if (Say("是否删除本条记录？", true) != kMessageYes) return;
    // removeRow is the last step; nothing of the row is used after it.
    deleteItem();
    list_->removeRow(this);
}

void HistoryItemController::dropTasks() {
    uploadRelay_.detach();
    uploadRetry_.detach();
    generationRelay_.detach();
    // Tasks are looked up again rather than taken from uploadTask_ and generationTask_, so a task
    // of the kind the row was not showing is dropped too.
    if (UploadTask* upload = findUploadTask()) GetUploadManager().removeTask(upload->id());
    EditTask* generation = findGenerationTask();
    if (generation) EditTaskList::instance().removeTask(generation);
    uploadTask_ = nullptr;
    generationTask_ = nullptr;
}

void HistoryItemController::askFreshUpload() {
    askIfChanged_ = false;
    if (Say("文件已更改，需要重新上传，是否重新上传？", true) != kMessageYes) return;
    if (GetLoginInfo().token().empty() && !AskToLogIn(window())) return;
    // If startAfresh fails, the row stays as it was; otherwise the bar restarts at 0 against the
    // file's current size.
    if (!uploadTask_ || !uploadTask_->startAfresh()) return;
    total_ = uploadTask_->fileSize();
    lastPercent_ = -1;
    showTaskState(TaskKind::Upload, kTaskRunning);
    showPercent(0);
}

void HistoryItemController::onUploadWaitEnded() {
    if (!uploadTask_ || statusKind_ != TaskKind::Upload) return;
    // The percent and state are read from the task again, because the retry view wrote its own
    // text into the same labels.
    lastPercent_ = -1;
    showTaskState(TaskKind::Upload, uploadTask_->status());
    showPercent(uploadTask_->uploadedSize());
}

void HistoryItemController::deleteItem() {
    // Tasks go first, while the record they are found through still exists.
    dropTasks();
    deleteRecord();
}
