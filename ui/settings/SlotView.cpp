/*
 * Builds and redraws one slot button. The constructor adds two children to the button: a mark
 * widget covering it that lets clicks through, and a flat delete button at deleteRect.
 * BkImagePainter paints the images of all three widgets, and show sets them again. A null button
 * leaves the view inert.
 */
#include "ui/settings/SlotView.h"

#include <QAbstractButton>
#include <QPushButton>

#include "ui/toolkit/BkImagePainter.h"

namespace {
const char kDeleteImage[] = "file='main/setting/delete_caption.png' source='0,0,15,15'";
}

SlotView::SlotView(QAbstractButton* button, const QRect& deleteRect) : button_(button) {
    if (!button_) return;
    mark_ = new QWidget(button_);
    mark_->setObjectName(button_->objectName() + QStringLiteral("Mark"));
    // Clicks on the mark fall through to the slot button beneath it.
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark_->setGeometry(button_->rect());
    auto* remove = new QPushButton(button_);
    remove->setObjectName(button_->objectName() + QStringLiteral("Delete"));
    remove->setFlat(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    remove->setGeometry(deleteRect);
    BkImagePainter::Set(remove, QString::fromLatin1(kDeleteImage));
    delete_ = remove;
}

void SlotView::show(const QString& image, const QString& markImage, bool deletable) {
    if (!button_) return;
    BkImagePainter::Set(button_, image);
    // Resized to the button's current size, in case it changed since construction.
    mark_->setGeometry(button_->rect());
    BkImagePainter::Set(mark_, markImage);
    delete_->setVisible(deletable);
    // Kept above the mark so that it stays visible and clickable.
    delete_->raise();
}
