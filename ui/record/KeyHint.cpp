/*
 * On Wayland sessions, replaces the text of each of three named hint labels the window has with
 * one fixed notice. Elsewhere it does nothing.
 */
#include "ui/record/KeyHint.h"

#include <QLabel>

#include "platform/SessionType.h"
#include "ui/CBaseWnd.h"

void AdaptKeyHints(CBaseWnd* window) {
    if (!IsWaylandSession()) return;
    for (const char* name : {"recordKeyHintLabel", "screenRecordHint", "pptRecordHint"})
        if (auto* hint = window->FindControl<QLabel>(QString::fromLatin1(name)))
            hint->setText(QStringLiteral("此桌面不支持 F8/F10 快捷键，录制时请用录制控制条暂停或停止"));
}
