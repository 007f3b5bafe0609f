#pragma once
// Option buttons that select the pages of a tab layout: option i shows page i. Used by
// the main window's tabs and the history and settings pages.
#include <QString>
#include <QStringList>
#include <vector>

class QAbstractButton;
class QStackedWidget;
class BaseController;
struct TNotifyUI;

class TabSwitch {
public:
    // Finds the layout and the options by name and tags the options with owner.
    TabSwitch(BaseController* owner, const QString& layoutName, const QStringList& optionNames);

    // True when msg was the selection of one of the options (its page is then shown).
    bool HandleSelectChanged(const TNotifyUI& msg);
    int currentPage() const;
    QStackedWidget* layout() const { return layout_; }

private:
    QStackedWidget* layout_;
    std::vector<QAbstractButton*> options_;
};
