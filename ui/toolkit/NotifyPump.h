#pragma once
// Turns the controls' Qt signals into notification records for one sink (the window):
//   buttons        "click" (wParam: checked state)
//   options, boxes "selectchanged" on every change of the checked state (wParam: checked)
//   sliders        "valuechanged" (wParam: value), "movevaluechanged" while dragged
//   edits          "textchanged"
//   combos         "itemselect" (wParam: new row, lParam: previous row)
//   any control with a custom context menu policy: "menu" (wParam, lParam: global x, y)
#include <QObject>
#include <functional>

#include "ui/toolkit/TNotifyUI.h"

class QWidget;

class NotifyPump : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(TNotifyUI&)>;

    NotifyPump(Sink sink, QObject* parent);

    // Connects root and every control below it. Controls already connected by this pump
    // are skipped, so rows added later can be attached by attaching their root again.
    void Attach(QWidget* root);

private:
    void AttachControl(QWidget* control);
    void Send(const char* type, QWidget* sender, qintptr wParam = 0, qintptr lParam = 0);

    Sink sink_;
};
