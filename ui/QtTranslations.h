#pragma once
// Qt's own texts (standard buttons, file dialogs, context menus) in the program's language.
class QCoreApplication;
class QLocale;
class QTranslator;

// Installs Qt's translation for the desktop's locale `system` and returns it (owned by app;
// deleting it uninstalls it), or null when Debian's qt6-translations-l10n is missing. The
// program's own texts are Simplified Chinese, so on a desktop that is not Chinese Qt's texts
// are Simplified Chinese too: one language in every window. A Chinese desktop keeps its own
// variant (Traditional on zh_TW and zh_HK).
QTranslator* InstallQtTranslation(QCoreApplication& app, const QLocale& system);
