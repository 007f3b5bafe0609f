/*
 * Wraps a QSystemTrayIcon that Create rebuilds and Remove destroys, remembering the icon id so
 * that Unblank restores the right picture. Blank swaps in a transparent picture; while blanked,
 * SetIcon only records the id. Tray clicks become the two callbacks, and ShowMessage records its
 * text even when no icon exists.
 */
#include "ui/main/TrayIcon.h"

#include <QCursor>
#include <QPixmap>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() { Remove(); }

// Any id other than kRecordingTrayIcon gets the idle picture.
QIcon TrayIcon::LoadIcon(int iconId) {
    return QIcon(iconId == kRecordingTrayIcon ? QStringLiteral(":/skin/tray/recording.svg")
                                              : QStringLiteral(":/skin/tray/idle.svg"));
}

bool TrayIcon::Create(int iconId, const QString& tip) {
    // Removing first makes a second Create replace the icon rather than add one, and clears
    // blanking.
    Remove();
    iconId_ = iconId;
    icon_ = std::make_unique<QSystemTrayIcon>(LoadIcon(iconId));
    icon_->setToolTip(tip);
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // The second click of a double click is a click of its own.
                         const bool left = reason == QSystemTrayIcon::Trigger ||
                                           reason == QSystemTrayIcon::DoubleClick;
                         if (left && onLeftClick) onLeftClick();
                         if (reason == QSystemTrayIcon::Context && onRightClick)
                             onRightClick(QCursor::pos());
                     });
    icon_->show();
    created_ = true;
    // The icon is shown and created_ set even when this returns false.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::Remove() {
    if (icon_) icon_->hide();
    icon_.reset();
    created_ = false;
    blanked_ = false;
}

void TrayIcon::SetIcon(int iconId) {
    iconId_ = iconId;
    // While blanked only the id changes; Unblank loads it later.
    if (icon_ && !blanked_) icon_->setIcon(LoadIcon(iconId));
}

void TrayIcon::SetTip(const QString& tip) {
    if (icon_) icon_->setToolTip(tip);
}

QString TrayIcon::tip() const { return icon_ ? icon_->toolTip() : QString(); }

QRect TrayIcon::geometry() const { return icon_ ? icon_->geometry() : QRect(); }

void TrayIcon::Blank() {
    if (!icon_ || blanked_) return;
    // A transparent picture keeps the icon's place in the tray; removing it would move
    // the neighbouring icons every second.
    QPixmap empty(32, 32);
    empty.fill(Qt::transparent);
    icon_->setIcon(QIcon(empty));
    blanked_ = true;
}

void TrayIcon::Unblank() {
    if (!icon_ || !blanked_) return;
    icon_->setIcon(LoadIcon(iconId_));
    blanked_ = false;
}

void TrayIcon::ShowMessage(const QString& title, const QString& text) {
    // Recorded before the icon check, so lastMessage changes even with no icon; 8000 ms is the
    // display time asked of the desktop.
    lastMessage_ = title + QStringLiteral("\n") + text;
    if (icon_) icon_->showMessage(title, text, QSystemTrayIcon::Information, 8000);
}
