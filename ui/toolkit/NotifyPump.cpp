/*
 * Connects the Qt signals of a widget tree to one sink, turning each signal into a TNotifyUI
 * record that carries a type string, the sending control and two integer parameters. Attach walks
 * the root and all its descendants. AttachControl stamps each control with this pump's address, so
 * calling Attach again never connects a control twice. Every connection uses the pump as its
 * context, so the connections end when the pump is destroyed.
 */
#include "ui/toolkit/NotifyPump.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <QWidget>

NotifyPump::NotifyPump(Sink sink, QObject* parent) : QObject(parent), sink_(std::move(sink)) {}

void NotifyPump::Attach(QWidget* root) {
    if (!root) return;
    AttachControl(root);
    // findChildren searches recursively, so controls nested at any depth are reached.
    for (QWidget* child : root->findChildren<QWidget*>()) AttachControl(child);
}

// The sink runs synchronously inside the emitting signal, before the control's signal returns.
void NotifyPump::Send(const char* type, QWidget* sender, qintptr wParam, qintptr lParam) {
    TNotifyUI msg;
    msg.sType = QString::fromLatin1(type);
    msg.pSender = sender;
    msg.wParam = wParam;
    msg.lParam = lParam;
    sink_(msg);
}

void NotifyPump::AttachControl(QWidget* control) {
    // The mark names this pump, so a control moved to another window is connected again.
    const QVariant mark = QVariant::fromValue(reinterpret_cast<quintptr>(this));
    // The stamp is set before connecting. Even a control of a type with no branch below, or a
    // combo's own line edit, is marked and then skipped next time.
    if (control->property("qcNotifyPump") == mark) return;
    control->setProperty("qcNotifyPump", mark);

    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // A checkable button that is clicked emits both signals, so the sink receives "click"
        // followed by "selectchanged". A setChecked call in code produces only "selectchanged".
        connect(button, &QAbstractButton::clicked, this,
                [this, button](bool checked) { Send(kNotifyClick, button, checked); });
        connect(button, &QAbstractButton::toggled, this,
                [this, button](bool checked) { Send(kNotifySelectChanged, button, checked); });
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        connect(slider, &QAbstractSlider::valueChanged, this,
                [this, slider](int value) { Send(kNotifyValueChanged, slider, value); });
        // While the slider is dragged, valueChanged also fires, so each drag step sends
        // "valuechanged" and "movevaluechanged".
        connect(slider, &QAbstractSlider::sliderMoved, this,
                [this, slider](int value) { Send(kNotifyMoveValueChanged, slider, value); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // A combo's own line edit reports through the combo.
        if (qobject_cast<QComboBox*>(edit->parentWidget())) return;
        connect(edit, &QLineEdit::textChanged, this,
                [this, edit](const QString&) { Send(kNotifyTextChanged, edit); });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // The shared counter outlives the control's setup and holds the last row seen. For
        // example, if the index moves from 2 to 5, the sink gets wParam 5 and lParam 2, and the
        // next change reports 5 as the old row.
        auto previous = std::make_shared<int>(combo->currentIndex());
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, previous](int row) {
            const int old = *previous;
            *previous = row;
            Send(kNotifyItemSelect, combo, row, old);
        });
    }
    // Every control gets this connection, but Qt emits the signal only when the control's context
    // menu policy is Qt::CustomContextMenu. The position is converted to screen coordinates.
    connect(control, &QWidget::customContextMenuRequested, this, [this, control](const QPoint& at) {
        const QPoint global = control->mapToGlobal(at);
        Send(kNotifyMenu, control, global.x(), global.y());
    });
}
