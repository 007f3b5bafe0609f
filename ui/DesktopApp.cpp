#include "ui/DesktopApp.h"

#include <QApplication>
#include <QLocale>

#include "ui/main/CMainWnd.h"
#include "ui/CMyProgressUI.h"
#include "ui/QtTranslations.h"
#include "ui/editor/EditorControls.h"
#include "ui/history/CElidedLabelUI.h"
#include "ui/toolkit/ControlFactory.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/SkinStyle.h"

namespace {

const QRect kInitialRect(0, 0, 800, 572);  // before the skin sets the real size
const char kProductTitle[] = "Quillcast";

// The preview draws into a native X11 child window, so a Wayland session runs the program
// through XWayland unless the user chose a platform.
void PreferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace

struct DesktopApp::Impl {
    Impl(int& argc, char** argv) : app((PreferX11(), argc), argv) {}
    QApplication app;
};

void RegisterProgramControls() {
    RegisterControl(QStringLiteral("CMyProgressUI"),
                    [](QWidget* parent) { return new CMyProgressUI(parent); });
    RegisterEditorControls();
    RegisterHistoryControls();
}

DesktopApp::DesktopApp(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quillcast.Quillcast"));
    // The main window's loop is the program's loop; hiding it while recording, or closing
    // the last other window, must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallQtTranslation(impl_->app, QLocale::system());
    ApplySkinStyle(impl_->app);
}

DesktopApp::~DesktopApp() = default;

void DesktopApp::ShowStartupMessage(const char* caption, const char* text) {
    ShowMessage(nullptr, QString::fromUtf8(text), QString::fromUtf8(caption));
}

int DesktopApp::Run() {
    RegisterProgramControls();
    auto window = std::make_unique<CMainWnd>();
    if (!window->Create(nullptr, QString::fromLatin1(kProductTitle), WindowStyle::Frame,
                        kInitialRect)) {
        ShowMessage(nullptr, window->LastError(), QString::fromLatin1(kProductTitle));
        return 0;
    }
    window->CenterWindow();
    window->ShowModal();
    return 0;
}
