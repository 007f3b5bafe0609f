#pragma once
// A slot button of the logo and head/tail pages: its picture as the button's background, a
// mark drawn over it (the selected logo, the default clip) and, on a filled slot, a small
// delete button in its top-right corner. The delete button reports its own clicks to the
// window like any control. UI thread only.
#include <QRect>
#include <QString>

class QAbstractButton;
class QWidget;

class SlotView {
public:
    // deleteRect: where the delete mark sits on the button.
    SlotView(QAbstractButton* button, const QRect& deleteRect);

    // markImage may be empty (no mark); the delete button shows only when deletable.
    void show(const QString& image, const QString& markImage, bool deletable);
    QAbstractButton* button() const { return button_; }
    QAbstractButton* deleteButton() const { return delete_; }

private:
    QAbstractButton* button_;
    QWidget* mark_ = nullptr;            // over the whole button, lets clicks through
    QAbstractButton* delete_ = nullptr;  // child of the button
};
