/*
 * Stores a pointer as an unsigned integer in the control's "qcTag" property. An absent property
 * reads as 0, so an untagged control yields null.
 */
#include "ui/toolkit/ControlTag.h"

#include <QObject>
#include <QVariant>

namespace {
const char kTagProperty[] = "qcTag";
}

void SetControlTag(QObject* control, void* tag) {
    if (control) control->setProperty(kTagProperty, QVariant::fromValue(reinterpret_cast<quintptr>(tag)));
}

void* GetControlTag(const QObject* control) {
    if (!control) return nullptr;
    return reinterpret_cast<void*>(control->property(kTagProperty).value<quintptr>());
}
