#include "ui/DesktopApp.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

void ShowStartupMessage(int argc, char** argv, const char* caption, const char* text) {
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QString::fromUtf8(caption), QString::fromUtf8(text));
}

int RunDesktop(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillcast"));
    window.resize(800, 572);
    window.show();
    return app.exec();
}
