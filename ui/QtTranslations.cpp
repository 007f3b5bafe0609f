#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt 6 moved the file dialog's type names ("Folder", "Drive") to a context of their own that
// Qt 6.4's Chinese catalogues do not have yet; their former context still does.
class QtTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (text.isNull() && qstrcmp(context, "QAbstractFileIconProvider") == 0)
            text = QTranslator::translate("QFileDialog", source, nullptr, n);
        return text;
    }
};

}  // namespace

QTranslator* InstallQtTranslation(QCoreApplication& app, const QLocale& system) {
    const QLocale simplified(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    const QLocale traditional(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    QList<QLocale> candidates;
    if (system.language() == QLocale::Chinese) {
        // Qt ships zh_CN and zh_TW only: zh_HK, zh_MO and zh_SG find theirs by script.
        candidates = {system, system.script() == QLocale::TraditionalHanScript ? traditional : simplified};
    }
    candidates.append(simplified);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QtTranslator(&app);
    for (const QLocale& locale : candidates) {
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            app.installTranslator(translator))
            return translator;
    }
    delete translator;
    return nullptr;
}
