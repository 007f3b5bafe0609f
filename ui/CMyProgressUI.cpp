/*
 * Paints the progress bar from skin image descriptions: the background image across the whole
 * control, then the fore image clipped to the filled width derived from the value.
 */
#include "ui/CMyProgressUI.h"

#include <QImage>
#include <QPainter>

#include "ui/toolkit/ImageDescription.h"

CMyProgressUI::CMyProgressUI(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void CMyProgressUI::setBkImage(const QString& description) {
    bkImage_ = description;
    update();
}

void CMyProgressUI::setForeImage(const QString& description) {
    foreImage_ = description;
    update();
}

int CMyProgressUI::FilledWidth() const {
    // Out-of-range values are clamped first; a width of 200 and a value of 37 give 200 × 37 / 100
    // = 74 pixels, with integer division truncating.
    const int percent = qBound(0, value(), 100);
    return width() * percent / 100;
}

void CMyProgressUI::paintEvent(QPaintEvent* event) {
    if (foreImage_.isEmpty()) {
        QProgressBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    if (!bkImage_.isEmpty())
        PaintImageDescription(painter, rect(), ParseImageDescription(bkImage_));
    const int filled = FilledWidth();
    // At zero fill only the background is drawn.
    if (filled <= 0) return;
    // Drawn whole off screen, then only the filled part is copied.
    QImage canvas(size() * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(devicePixelRatio());
    // The transparent fill keeps the unpainted areas of the fore image from covering the
    // background.
    canvas.fill(Qt::transparent);
    {
        QPainter off(&canvas);
        PaintImageDescription(off, rect(), ParseImageDescription(foreImage_));
    }
    const QRect part(0, 0, filled, height());
    painter.drawImage(part, canvas,
                      QRect(0, 0, int(filled * devicePixelRatio()), int(height() * devicePixelRatio())));
}
