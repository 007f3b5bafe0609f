/*
 * Builds a frameless, always-on-top tool window that names a saved file, may show a note, and
 * offers play, edit, open-folder and close buttons. Each action button hands the stored path to
 * its helper and then closes the window. The constructor builds the layout, starts a single-shot
 * timer and places the window in one pass. The timer closes the window; the pointer entering stops
 * the timer and leaving restarts it. Because the widget deletes itself on close, closing it by any
 * route also destroys it.
 */
#include "ui/main/SavedNotice.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/FileDialogs.h"
#include "ui/editor/CMediaEditorWnd.h"

namespace {

constexpr int kShownMs = 15000;
constexpr int kMargin = 16;
constexpr int kPanelRoom = 48;  // a panel or tray along the bottom that does not reserve its room

// Creates a button with the given object name, caption and "role" property, appends it to the row
// and returns it so the caller can connect its click.
QPushButton* AddButton(QHBoxLayout* row, const char* name, const QString& text, const char* role) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("role", QString::fromLatin1(role));
    row->addWidget(button);
    return button;
}

}  // namespace

SavedNotice::SavedNotice(const QString& path, const QString& note)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      path_(path), closeTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("savedNotice"));
    // Each button's close() and the timer's timeout destroy the notice, so no owner has to delete
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Shown without activating and, with WindowDoesNotAcceptFocus, without taking keyboard focus
    // from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Lets a style sheet paint the background of this plain QWidget.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 10, 10);
    // Only the file name is shown; the full path is in the tooltip.
    auto* title = new QLabel(QStringLiteral("已保存：") + QFileInfo(path).fileName());
    title->setObjectName(QStringLiteral("savedTitleLabel"));
    title->setToolTip(path);
    layout->addWidget(title);
    // An empty note adds no label, so the notice is one line shorter.
    if (!note.isEmpty()) {
        auto* noteLabel = new QLabel(note);
        noteLabel->setObjectName(QStringLiteral("savedNoteLabel"));
        noteLabel->setWordWrap(true);
        layout->addWidget(noteLabel);
    }
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    // Each action closes the notice after using the path.
    connect(AddButton(row, "playSavedBtn", QStringLiteral("播放"), "primary"), &QPushButton::clicked, this, [this] {
        PlayFile(path_.toStdString());
        close();
    });
    connect(AddButton(row, "editSavedBtn", QStringLiteral("编辑"), "secondary"), &QPushButton::clicked, this, [this] {
        OpenMediaEditor(path_.toStdString());
        close();
    });
    connect(AddButton(row, "folderSavedBtn", QStringLiteral("打开文件夹"), "secondary"), &QPushButton::clicked, this,
            [this] {
                ShowInExplorer(path_.toStdString());
                close();
            });
    QPushButton* closeButton = AddButton(row, "closeSavedBtn", QStringLiteral("关闭"), "secondary");
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    closeTimer_->setSingleShot(true);
    connect(closeTimer_, &QTimer::timeout, this, &QWidget::close);
    closeTimer_->start(kShownMs);
    // adjustSize must come before Place, which reads width() and height() to reach the corner.
    adjustSize();
    Place();
}

void SavedNotice::Place() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Example: available area right 1919 and bottom 1039 with a 300 by 100 notice gives
    // (1919-300-16, 1039-100-16-48) = (1603, 875).
    move(area.right() - width() - kMargin, area.bottom() - height() - kMargin - kPanelRoom);
}

// While the pointer rests on the notice it does not close by itself.
void SavedNotice::enterEvent(QEnterEvent* event) {
    closeTimer_->stop();
    QWidget::enterEvent(event);
}

void SavedNotice::leaveEvent(QEvent* event) {
    // Leaving restarts the full 15 seconds, not what was left.
    closeTimer_->start(kShownMs);
    QWidget::leaveEvent(event);
}
