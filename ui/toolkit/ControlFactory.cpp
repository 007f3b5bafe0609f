/*
 * Keeps a name-to-creator table in a function-local static, so the table exists before the first
 * registration. Creation looks up the name and calls the creator with the parent, or returns null.
 */
#include "ui/toolkit/ControlFactory.h"

#include <QHash>

namespace {
QHash<QString, ControlCreator>& Registry() {
    static QHash<QString, ControlCreator> registry;
    return registry;
}
}  // namespace

void RegisterControl(const QString& className, ControlCreator creator) {
    // QHash::insert overwrites any creator already stored under that name.
    Registry().insert(className, std::move(creator));
}

bool IsControlRegistered(const QString& className) { return Registry().contains(className); }

QWidget* CreateRegisteredControl(const QString& className, QWidget* parent) {
    auto found = Registry().constFind(className);
    return found == Registry().constEnd() ? nullptr : (*found)(parent);
}
