#pragma once
// The per-control tag: one pointer-sized word a window's logic stores on a control to claim
// it (the controller that handles its notifications). The control never owns it.
class QObject;

void SetControlTag(QObject* control, void* tag);
// Null when the control was never tagged.
void* GetControlTag(const QObject* control);
