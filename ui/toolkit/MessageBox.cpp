/*
 * Shows modal message boxes with icons from the skin resources and Chinese button labels, and maps
 * the pressed button onto the kMessage constants. When a process-wide hook is set, it answers
 * instead, and no box is built at all.
 */
#include "ui/toolkit/MessageBox.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

namespace {
// The function-local static is built on first use and is the single hook that both SetMessageHook
// and ShowMessage see.
MessageHook& Hook() {
    static MessageHook hook;
    return hook;
}
}  // namespace

void SetMessageHook(MessageHook hook) { Hook() = std::move(hook); }

int ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                MessageButtons buttons) {
    // The hook's return value is handed back unchanged, so the hook decides which constant the
    // caller sees.
    if (Hook()) return Hook()(text, caption, buttons);
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::Error:
        // Ok and Error share this branch; only the icon differs.
        box.setIconPixmap(QIcon(buttons == MessageButtons::Error ? QStringLiteral(":/skin/main/msg_error.svg")
                                                                  : QStringLiteral(":/skin/main/msg_info.svg"))
                              .pixmap(40, 40));
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.exec();
        // Whatever exec returns, including a close by the window's close button, this style
        // reports kMessageOk.
        return kMessageOk;
    case MessageButtons::OkCancel:
        box.setIconPixmap(QIcon(QStringLiteral(":/skin/main/msg_question.svg")).pixmap(40, 40));
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
        // Any result other than OK, such as Escape or closing the window, counts as cancel.
        return box.exec() == QMessageBox::Ok ? kMessageOk : kMessageCancel;
    case MessageButtons::YesNo:
        box.setIconPixmap(QIcon(QStringLiteral(":/skin/main/msg_question.svg")).pixmap(40, 40));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        // Likewise, anything but Yes counts as No.
        return box.exec() == QMessageBox::Yes ? kMessageYes : kMessageNo;
    }
    // This is reached only for a value outside the four enumerators.
    return kMessageCancel;
}
