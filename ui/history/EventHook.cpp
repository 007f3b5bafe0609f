/*
 * Installs itself as an event filter on the widget and runs the callback for each event whose type
 * is in its list; it always returns false, so the widget still handles every event.
 */
#include "ui/history/EventHook.h"

#include <QWidget>
#include <algorithm>

EventHook::EventHook(QWidget* widget, std::initializer_list<QEvent::Type> types,
                     std::function<void()> react)
    : EventHook(widget, types, [react = std::move(react)](QEvent*) { react(); }) {}

EventHook::EventHook(QWidget* widget, std::initializer_list<QEvent::Type> types,
                     std::function<void(QEvent*)> react)
    : types_(types), react_(std::move(react)) {
    widget->installEventFilter(this);
}

bool EventHook::eventFilter(QObject*, QEvent* event) {
    if (std::find(types_.begin(), types_.end(), event->type()) != types_.end()) react_(event);
    return false;
}
