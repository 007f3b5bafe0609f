#pragma once
// Calls a function when a widget receives one of the given events (shown, resized, drawn),
// without subclassing the widget. Goes away with the widget, or earlier with its owner.
#include <QEvent>
#include <QObject>
#include <functional>
#include <initializer_list>
#include <vector>

class QWidget;

class EventHook : public QObject {
public:
    EventHook(QWidget* widget, std::initializer_list<QEvent::Type> types, std::function<void()> react);
    // react is told which event came.
    EventHook(QWidget* widget, std::initializer_list<QEvent::Type> types,
              std::function<void(QEvent*)> react);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QEvent::Type> types_;
    std::function<void(QEvent*)> react_;
};
