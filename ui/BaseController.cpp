/*
 * Routes a toolkit notification to the controller's matching virtual handler by comparing its type
 * string, and lets a controller tag controls with itself so that the window sends their
 * notifications here.
 */
#include "ui/BaseController.h"

#include "ui/toolkit/ControlTag.h"

bool BaseController::Notify(TNotifyUI& msg) {
    const QString& type = msg.sType;
    if (type == QLatin1String(kNotifyClick)) return OnClick(msg);
    if (type == QLatin1String(kNotifySelectChanged)) return OnSelectChanged(msg);
    if (type == QLatin1String(kNotifyValueChanged) || type == QLatin1String(kNotifyMoveValueChanged))
        return OnValueChanged(msg);
    if (type == QLatin1String(kNotifyTextChanged)) return OnTextChanged(msg);
    if (type == QLatin1String(kNotifyItemSelect)) return OnItemSelect(msg);
    if (type == QLatin1String(kNotifyMenu)) return OnMenu(msg);
    // Unknown types return false, which CBaseWnd::Notify treats as consumed, so no default
    // handling follows.
    return false;
}

void BaseController::Tag(QWidget* control) { SetControlTag(control, this); }
