/*
 * Paints a tool button as a rounded tile that is darker while hovered or pressed. The image
 * description is drawn over the whole tile and the text is centred in a strip near the bottom.
 */
#include "ui/editor/ResourceTile.h"

#include <QPainter>

#include "ui/toolkit/ImageDescription.h"

namespace {
const QColor kNormalColor(0x40, 0x40, 0x40);
const QColor kHotColor(0x30, 0x30, 0x30);
const QColor kTextColor(0xE0, 0xE0, 0xE0);
constexpr int kTextTop = 92;
}  // namespace

// WA_Hover makes Qt repaint the button when the mouse enters or leaves, and the hover colour in
// paintEvent relies on that.
ResourceTile::ResourceTile(QWidget* parent) : QToolButton(parent) { setAttribute(Qt::WA_Hover); }

void ResourceTile::setImage(const QString& description) {
    image_ = description;
    update();
}

void ResourceTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(underMouse() || isDown() ? kHotColor : kNormalColor);
    painter.drawRoundedRect(rect(), 4, 4);
    if (!image_.isEmpty()) PaintImageDescription(painter, rect(), ParseImageDescription(image_));
    painter.setPen(kTextColor);
    // For a 146 x 120 tile the text strip runs from x 6 to 140 and from y 92 to 116.
    painter.drawText(QRect(6, kTextTop, width() - 12, height() - kTextTop - 4), Qt::AlignHCenter | Qt::AlignVCenter,
                     text());
}
