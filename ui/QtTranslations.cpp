#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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
    auto* translator = new QTranslator(&app);
    for (const QLocale& locale : candidates) {
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            app.installTranslator(translator))
            return translator;
    }
    delete translator;
    return nullptr;
}
