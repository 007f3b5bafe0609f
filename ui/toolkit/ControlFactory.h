#pragma once
// The control factory: the program's own controls, created by class name when a skin names
// them ("CMyProgressUI", "CSDLPlayerViewUI", "CMediaEditControlUI"). Registration happens
// once at start-up on the UI thread.
#include <QString>
#include <functional>

class QWidget;

using ControlCreator = std::function<QWidget*(QWidget* parent)>;

// Replaces an earlier registration of the same name.
void RegisterControl(const QString& className, ControlCreator creator);
bool IsControlRegistered(const QString& className);
// Null when nothing is registered under that name.
QWidget* CreateRegisteredControl(const QString& className, QWidget* parent);
