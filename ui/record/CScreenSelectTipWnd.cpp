/*
 * Keeps four line edits in step with the owner's selection and sends typed numbers back. Update
 * writes the owner's numbers with updating_ set, so the text-changed notifications it causes are
 * not taken for typing. Notify passes typed numbers to ApplyTyped only when all four parse. OK,
 * cancel, Enter and Escape end the selection through the owner's Finish.
 */
#include "ui/record/CScreenSelectTipWnd.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "record/AreaSelection.h"
#include "ui/record/CScreenSelectWnd.h"
#include "ui/record/PrimaryScreen.h"
#include "ui/toolkit/TNotifyUI.h"

CScreenSelectTipWnd::CScreenSelectTipWnd(CScreenSelectWnd* owner) : owner_(owner) {}

void CScreenSelectTipWnd::InitWindow() {
    CBaseWnd::InitWindow();
    const char* names[] = {"xEdit", "yEdit", "wEdit", "hEdit"};
    for (int i = 0; i < 4; ++i) {
        edits_[i] = FindControl<QLineEdit>(names[i]);
        // Zero to four digits, so 0 to 9999; empty text is allowed while typing and fails the
        // parse in Notify.
        edits_[i]->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), edits_[i]));
    }
}

void CScreenSelectTipWnd::keyPressEvent(QKeyEvent* event) {
    // Typing a number and pressing Enter confirms, as in the area itself.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: owner_->Finish(true); break;
    case Qt::Key_Escape: owner_->Finish(false); break;
    default: CBaseWnd::keyPressEvent(event);
    }
}

void CScreenSelectTipWnd::Update(int x, int y, int width, int height) {
    const int values[4] = {x, y, width, height};
    // Unchanged numbers skip both the rewrite and the move; shown_ starts at -1 so the first real
    // area is written.
    if (std::equal(values, values + 4, shown_)) return;
    updating_ = true;
    for (int i = 0; i < 4; ++i) {
        shown_[i] = values[i];
        const QString text = QString::number(values[i]);
        // A field whose text already equals the number is left alone, so the field being typed in
        // is not rewritten.
        if (edits_[i]->text() != text) edits_[i]->setText(text);
    }
    updating_ = false;
    const int screenHeight = PrimaryScreenSize().height();
    // The tip's own size and the screen height decide where it goes relative to the area.
    const TipPosition at = PlaceSelectionTip(x, y, width, height, this->width(), this->height(),
                                             screenHeight);
    move(at.x, at.y);
}

void CScreenSelectTipWnd::Notify(TNotifyUI& msg) {
    const QString name = msg.pSender ? msg.pSender->objectName() : QString();
    if (msg.sType == QLatin1String(kNotifyTextChanged) && !updating_) {
        int values[4];
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            values[i] = edits_[i]->text().toInt(&ok);
            // One empty or unparsable field drops the whole change; the owner keeps its area.
            if (!ok) return;
        }
        owner_->ApplyTyped(values[0], values[1], values[2], values[3]);
    } else if (msg.sType == QLatin1String(kNotifyClick) && name == QLatin1String("okBtn")) {
        owner_->Finish(true);
    } else if (msg.sType == QLatin1String(kNotifyClick) && name == QLatin1String("cancelBtn")) {
        owner_->Finish(false);
    }
}
