/*
 * Fills the generate dialog's controls from the project and adds a time estimate below the
 * resolution. On save or generate it checks the inputs and writes them into the history's entry
 * for the project, and for generate it also starts an edit task. The window only creates the
 * controller and then runs a hook that every dialog shares.
 */
#include "ui/editor/CGenerateEditFileWnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "app/PathUtil.h"
#include "core/BroadcastCenter.h"
#include "editor/EditTaskList.h"
#include "editor/GenerationPace.h"
#include "media/MediaHelpers.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "store/EditItem.h"
#include "store/ParamSetting.h"
#include "ui/FileDialogs.h"
#include "ui/editor/CaptionSlots.h"
#include "ui/toolkit/MessageBox.h"

namespace {

// Volume combo index i stands for Volume 80 + 5·i: index 0 is 80, index 4 ("不提高音频分贝") is 100 and
// index 8 is 120.
constexpr int kVolumeBase = 80;
constexpr int kVolumeStep = 5;

const char* const kDenoiseItems[] = {"不做降噪处理", "降噪处理"};
// The order of these items is bound to kVolumeBase and kVolumeStep. Reordering them changes which
// Volume each text stores.
const char* const kVolumeItems[] = {"增益20%", "增益15%", "增益10%", "增益5%", "不提高音频分贝",
                                    "减益20%", "减益15%", "减益10%", "减益5%"};
const char* const kResolutionItems[] = {"1920*1080", "1280*720", "720*480"};

template <size_t N>
void Fill(QComboBox* combo, const char* const (&items)[N]) {
    // A combo that already has items is left as it is, so the list is never added twice.
    if (!combo || combo->count() > 0) return;
    for (const char* item : items) combo->addItem(QString::fromUtf8(item));
}

// A function-local static, so the hook exists before its first use; one hook serves every dialog.
std::function<void(CGenerateEditFileWnd*)>& BuiltHook() {
    static std::function<void(CGenerateEditFileWnd*)> hook;
    return hook;
}

}  // namespace

void CGenerateEditFileWnd::SetBuiltHook(std::function<void(CGenerateEditFileWnd*)> hook) {
    BuiltHook() = std::move(hook);
}

void CGenerateEditFileWnd::InitWindow() {
    CBaseWnd::InitWindow();
    if (BuiltHook()) {
        // After the modal run has started, so that a hook may close the dialog.
        QTimer::singleShot(0, this, [this] { if (BuiltHook()) BuiltHook()(this); });
    }
}

GenerateEditFileController::GenerateEditFileController(CBaseWnd* window, EditItem* project)
    : BaseController(window), project_(project), chooseFolder_([window] { return ChooseFolder(window); }) {}

void GenerateEditFileController::Init() {
    for (const char* name : {"openEditDirBtn", "saveBtn", "generateBtn", "closeBtn"}) TakeControl(QString::fromLatin1(name));
    denoise_ = FindControl<QComboBox>(QStringLiteral("denoiseCombo"));
    volume_ = FindControl<QComboBox>(QStringLiteral("volumeCombo"));
    resolution_ = FindControl<QComboBox>(QStringLiteral("resolutionCombo"));
    normalizeLoudness_ = FindControl<QCheckBox>(QStringLiteral("normalizeLoudnessCheck"));
    // The checkbox starts from the saved setting, not from the project.
    if (normalizeLoudness_) normalizeLoudness_->setChecked(DataStore::instance().paramSetting().NormalizeLoudness);
    folder_ = FindControl<QLineEdit>(QStringLiteral("editDirEdit"));
    name_ = FindControl<QLineEdit>(QStringLiteral("editNameEdit"));
    Fill(denoise_, kDenoiseItems);
    Fill(volume_, kVolumeItems);
    Fill(resolution_, kResolutionItems);
    if (volume_) {
        // Example: Volume 100 gives (100 − 80) / 5 = index 4. The combo is shown but disabled.
        volume_->setCurrentIndex((project_->Volume - kVolumeBase) / kVolumeStep);
        volume_->setEnabled(false);
    }
    if (resolution_) {
        // A resolution text that is not in the list falls back to the first item, 1920*1080.
        const int index = resolution_->findText(QString::fromStdString(project_->Resolution));
        resolution_->setCurrentIndex(index < 0 ? 0 : index);
    }
    if (denoise_) {
        // Denoise serves as the index directly: 0 is no noise reduction and 1 is noise reduction.
        denoise_->setCurrentIndex(project_->Denoise);
        denoise_->setEnabled(false);
    }
    if (folder_) folder_->setText(QString::fromStdString(project_->OutputDir));
    if (name_) name_->setText(QString::fromStdString(project_->Name));
    // The estimate label is added only when the resolution combo's parent uses a grid layout. It
    // then goes into a new row in column 1, and showEstimate is reached only in that case.
    auto* grid = resolution_ && resolution_->parentWidget() ? qobject_cast<QGridLayout*>(resolution_->parentWidget()->layout())
                                                            : nullptr;
    if (grid) {
        estimate_ = new QLabel(resolution_->parentWidget());
        estimate_->setObjectName(QStringLiteral("estimateLabel"));
        grid->addWidget(estimate_, grid->rowCount(), 1);
        // The label is the connection's context, so the connection ends when the label is
        // destroyed.
        QObject::connect(resolution_, &QComboBox::currentIndexChanged, estimate_, [this] { showEstimate(); });
        showEstimate();
    }
}

void GenerateEditFileController::showEstimate() {
    // A text such as "1280*720" is parsed into its width and height.
    const VideoParams size = EditTask::ParseResolution(resolution_->currentText().toStdString());
    const std::optional<int64_t> seconds =
        EstimatedGenerationSeconds(project_->Info.duration(), size.width, size.height);
    // With no estimate available, the label is cleared.
    estimate_->setText(seconds ? QStringLiteral("预计生成用时%1").arg(QString::fromStdString(ApproxDurationText(*seconds)))
                               : QString());
}

QString GenerateEditFileController::checkInputs() const {
    const std::string folder = folder_ ? folder_->text().toStdString() : std::string();
    const std::string name = name_ ? name_->text().toStdString() : std::string();
    // Checks run in this order and the first failure's message is returned. The write permission
    // check comes after the name checks.
    if (folder.empty()) return QStringLiteral("请输入文件保存位置");
    if (!IsValidPath(folder)) return QStringLiteral("文件保存位置不得包含下列字符：\n / * ? \" < > |");
    if (name.empty()) return QStringLiteral("请输入文件名");
    if (!IsValidFileName(name)) return QStringLiteral("文件名不得包含下列字符：\n / : * ? \" < > |");
    if (!CanWriteToFolder(folder)) return QStringLiteral("%1 没有写权限").arg(QString::fromStdString(folder));
    // Another history item with the same folder and name is a conflict. The project's own entry
    // (same Id) is skipped, so saving again under an unchanged name passes.
    for (const auto& other : DataStore::instance().editHistory().Items)
        if (other->Id != project_->Id && other->OutputDir == folder && other->Name == name)
            return QStringLiteral("该目标文件已存在，请重新命名");
    return {};
}

bool GenerateEditFileController::OnClick(TNotifyUI& msg) {
    const QString name = msg.pSender->objectName();
    if (name == QLatin1String("openEditDirBtn")) {
        // A cancelled dialog leaves the text as it was.
        if (std::optional<std::string> folder = chooseFolder_(); folder && folder_)
            folder_->setText(QString::fromStdString(*folder));
    } else if (name == QLatin1String("saveBtn") || name == QLatin1String("generateBtn")) {
        const QString problem = checkInputs();
        // Returning without closing keeps the dialog open for correction.
        if (!problem.isEmpty()) {
            ShowMessage(window(), problem, QString::fromLatin1(kProductCaption));
            return false;
        }
        const bool generate = name == QLatin1String("generateBtn");
        // Save may store a project with no fragments; only generate requires them.
        if (generate && !project_->Info.hasFragments()) {
            ShowMessage(window(), QStringLiteral("该编辑没有可剪辑的视频片段"), QString::fromLatin1(kProductCaption));
            return false;
        }
        store(generate);
        // Result 1 follows a store; closeBtn's result 2 stores nothing.
        window()->Close(1);
    } else if (name == QLatin1String("closeBtn")) {
        window()->Close(2);
    }
    return false;
}

void GenerateEditFileController::store(bool generate) {
    // The history's item with the same Id is updated when one exists; otherwise the project that
    // was passed in is updated. Info is copied only when the two are different objects.
    EditItem* stored = project_;
    for (const auto& item : DataStore::instance().editHistory().Items)
        if (item->Id == project_->Id) stored = item.get();
    if (&stored->Info != &project_->Info) stored->Info.assign(project_->Info);
    stored->OutputDir = folder_ ? folder_->text().toStdString() : std::string();
    stored->Name = name_ ? name_->text().toStdString() : std::string();
    stored->Resolution = resolution_ ? resolution_->currentText().toStdString() : std::string();
    stored->Denoise = denoise_ ? denoise_->currentIndex() : 0;
    // Without a volume combo, index 4 is used, giving Volume 100.
    stored->Volume = kVolumeBase + kVolumeStep * (volume_ ? volume_->currentIndex() : 4);
    stored->Save();
    // Without the checkbox, normalisation defaults to on. The settings are saved only when the
    // value changes.
    const bool normalize = normalizeLoudness_ ? normalizeLoudness_->isChecked() : true;
    ParamSetting& settings = DataStore::instance().paramSetting();
    if (settings.NormalizeLoudness != normalize) {
        settings.NormalizeLoudness = normalize;
        settings.Save();
    }
    if (generate) {
        // If no task is created, nothing runs, but the history broadcast still goes out.
        if (EditTask* task = EditTaskList::instance().createTask(*stored, nullptr)) {
            task->setNormalizeLoudness(normalize);
            task->execute(1);
        }
    }
    BroadcastCenter::instance().Send(EditHistoryChanged);
}
