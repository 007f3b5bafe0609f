/*
 * Sets the application-wide look: a CJK font picked from a preference list, the window icon, and
 * the style sheet from the resources. The font and the icon are applied even when the style sheet
 * is missing; the return value reports only whether the style sheet was found.
 */
#include "ui/toolkit/SkinStyle.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>

namespace {

// Sans-serif CJK faces in order of preference; the first one installed wins.
const char* const kFontFamilies[] = {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC",
                                     "WenQuanYi Micro Hei", "Noto Sans CJK JP"};

// If none of the listed families is installed, the application font is left as it is.
void ApplyFont(QApplication& app) {
    const QStringList installed = QFontDatabase::families();
    for (const char* family : kFontFamilies) {
        if (installed.contains(QString::fromLatin1(family))) {
            QFont font(QString::fromLatin1(family));
            // A pixel size, not a point size, so text is sized in device-independent pixels rather
            // than by the screen's point conversion.
            font.setPixelSize(13);
            app.setFont(font);
            return;
        }
    }
}

}  // namespace

bool ApplySkinStyle(QApplication& app) {
    ApplyFont(app);
    app.setWindowIcon(QIcon(QStringLiteral(":/skin/main/logo.svg")));
    QFile file(QStringLiteral(":/skin/style.qss"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The style sheet is decoded as UTF-8.
    app.setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}
