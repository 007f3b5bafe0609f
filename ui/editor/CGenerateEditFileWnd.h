#pragma once
// The generate dialog ("generate_edit_file.xml"): output folder, file name, resolution, the
// loudness normalisation box (kept in the settings), and the noise-reduction and volume
// choices, shown but fixed. Its buttons check the inputs in
// order, store them in the project and, for "生成视频", start the generation. Modal; the
// result is 1 when the inputs were stored, 2 when the dialog was closed.
#include <functional>
#include <optional>
#include <string>

#include "ui/BaseController.h"
#include "ui/CBaseWnd.h"

class EditItem;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class GenerateEditFileController : public BaseController {
public:
    GenerateEditFileController(CBaseWnd* window, EditItem* project);

    void Init() override;
    bool OnClick(TNotifyUI& msg) override;

    // Picks a folder; nothing when the user cancels. Tests replace the folder dialog.
    void setFolderChooser(std::function<std::optional<std::string>()> chooser) { chooseFolder_ = std::move(chooser); }
    // The first failed check's message, or empty when the inputs may be stored.
    QString checkInputs() const;

private:
    // Stores the inputs in the history's project and saves it; starts the generation when asked.
    void store(bool generate);
    // How long a generation at the chosen resolution takes, at the pace the last one went.
    void showEstimate();

    EditItem* project_;
    std::function<std::optional<std::string>()> chooseFolder_;
    QComboBox* denoise_ = nullptr;
    QComboBox* volume_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QCheckBox* normalizeLoudness_ = nullptr;  // "音量标准化"
    QLineEdit* folder_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* estimate_ = nullptr;  // added below the inputs; empty until a pace was measured
};

class CGenerateEditFileWnd : public CBaseWnd {
    Q_OBJECT
public:
    explicit CGenerateEditFileWnd(EditItem* project) : project_(project) {}

    QString GetSkinFile() const override { return QStringLiteral("generate_edit_file.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("GenerateEditFileWnd"); }
    GenerateEditFileController* generator() const { return static_cast<GenerateEditFileController*>(controller()); }

    // Runs a hook on every dialog once it is built, before it shows (tests answer it).
    static void SetBuiltHook(std::function<void(CGenerateEditFileWnd*)> hook);

protected:
    BaseController* CreateController() override { return new GenerateEditFileController(this, project_); }
    void InitWindow() override;

private:
    EditItem* project_;
};
