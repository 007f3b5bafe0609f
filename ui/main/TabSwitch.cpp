/*
 * Ties a stacked layout to option buttons by position, so selecting option i shows page i. The
 * constructor looks up every control in the owner's window once and tags each option with the
 * owner. HandleSelectChanged matches a notification's sender against the stored options.
 */
#include "ui/main/TabSwitch.h"

#include <QAbstractButton>
#include <QStackedWidget>

#include "ui/BaseController.h"
#include "ui/toolkit/ControlTag.h"

TabSwitch::TabSwitch(BaseController* owner, const QString& layoutName,
                     const QStringList& optionNames)
    : layout_(owner->window()->FindControl<QStackedWidget>(layoutName)) {
    for (const QString& name : optionNames) {
        auto* option = owner->window()->FindControl<QAbstractButton>(name);
        SetControlTag(option, owner);
        options_.push_back(option);
    }
}

bool TabSwitch::HandleSelectChanged(const TNotifyUI& msg) {
    for (size_t page = 0; page < options_.size(); ++page) {
        // An option whose lookup returned null never matches.
        if (options_[page] != msg.pSender || !options_[page]) continue;
        // The option being unselected also reports; only the selected one switches.
        if (options_[page]->isChecked() && layout_) layout_->setCurrentIndex(int(page));
        return true;
    }
    return false;
}

// Gives -1 when no layout was found by that name.
int TabSwitch::currentPage() const { return layout_ ? layout_->currentIndex() : -1; }
