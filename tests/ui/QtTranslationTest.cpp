// Qt's own texts read Chinese like the program's: standard buttons, a text field's menu and
// the file dialog's type names for every desktop locale, and the program's file dialog on a
// Chinese desktop.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <memory>

#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestApp.h"
#include "ui/FileDialogs.h"
#include "ui/QtTranslations.h"

namespace {

struct LocaleCase {
    const char* locale;
    const char* open;       // the standard Open button
    const char* folder;     // a folder's type in the file dialog
    const char* selectAll;  // the last entry of a text field's context menu
};

// Not Chinese: still Simplified Chinese, the language of the program's own texts.
const LocaleCase kLocaleCases[] = {
    {"zh_CN", "打开", "文件夹", "全选"},     {"zh_SG", "打开", "文件夹", "全选"},
    {"zh_TW", "開啟", "資料夾", "全部選擇"}, {"zh_HK", "開啟", "資料夾", "全部選擇"},
    {"en_US", "打开", "文件夹", "全选"},     {"de_DE", "打开", "文件夹", "全选"},
    {"C", "打开", "文件夹", "全选"},
};

QString Text(QDialogButtonBox& box, QDialogButtonBox::StandardButton button) {
    return box.button(button) ? box.button(button)->text() : QString();
}

const char kQtTranslationsMissing[] = "Qt's translations are missing: scripts/install-deps.sh installs qt6-translations-l10n";

}  // namespace

TEST(QtTranslation, QtTextsAreChineseWhateverTheDesktopLocale) {
    QApplication& app = OffscreenApp();
    for (const LocaleCase& c : kLocaleCases) {
        SCOPED_TRACE(c.locale);
        std::unique_ptr<QTranslator> translation(InstallQtTranslation(app, QLocale(QString::fromLatin1(c.locale))));
        ASSERT_TRUE(translation) << kQtTranslationsMissing;
        QDialogButtonBox box(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
        EXPECT_EQ(Text(box, QDialogButtonBox::Open), QString::fromUtf8(c.open));
        EXPECT_EQ(Text(box, QDialogButtonBox::Cancel), QStringLiteral("取消"));
        EXPECT_EQ(QFileIconProvider().type(QFileInfo(QString::fromStdString(TestDir()))),
                  QString::fromUtf8(c.folder));
        QLineEdit field;
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->actions().last()->text().section('\t', 0, 0), QString::fromUtf8(c.selectAll));
    }
    // Uninstalled with its object: Qt's own English again.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(Text(box, QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
}

TEST(QtTranslation, FileDialogIsChineseOnAChineseDesktop) {
    QC_REQUIRE_DISPLAY();
    // Qt reads the desktop's locale once, before the first use of a locale: ctest runs this
    // test in a process of its own.
    if (QCoreApplication::instance())
        GTEST_SKIP() << "the locale was read before this test: run it alone";
    qputenv("LANG", "zh_CN.UTF-8");
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) qunsetenv(name);
    QApplication& app = DisplayApp();
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("zh_CN"));
    std::unique_ptr<QTranslator> translation(InstallQtTranslation(app, QLocale::system()));
    ASSERT_TRUE(translation) << kQtTranslationsMissing;

    QString cancel, lookIn, fileType;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll.stop();
        seen = true;
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) cancel = Text(*buttons, QDialogButtonBox::Cancel);
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))) lookIn = label->text();
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileTypeLabel"))) fileType = label->text();
        // Long enough to be seen in a screenshot of the test desktop.
        QTimer::singleShot(300, dialog, &QDialog::reject);
    });
    poll.start(50);
    // A dialog that never comes (a native one elsewhere) must not hold the test forever.
    QTimer::singleShot(20000, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    EXPECT_FALSE(ChooseFile(nullptr, kVideoFileFilter));
    ASSERT_TRUE(seen) << "no Qt file dialog appeared";
    EXPECT_EQ(cancel, QStringLiteral("取消"));
    EXPECT_EQ(lookIn, QStringLiteral("查找范围："));
    EXPECT_FALSE(fileType.isEmpty());
    EXPECT_NE(fileType, QStringLiteral("Files of type:"));
}
