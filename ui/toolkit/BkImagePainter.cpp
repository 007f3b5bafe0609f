/*
 * Keeps a background image description in a widget's "bkimage" property and paints it through an
 * event filter. Set writes the property and attaches a painter, and Attach installs at most one
 * BkImagePainter per control. On every Paint event the filter parses the description and draws it
 * before the control paints itself.
 */
#include "ui/toolkit/BkImagePainter.h"

#include <QEvent>
#include <QPainter>
#include <QVariant>
#include <QWidget>

#include "ui/toolkit/ImageDescription.h"

namespace {
const char kBkImageProperty[] = "bkimage";
}

void BkImagePainter::Set(QWidget* control, const QString& description) {
    if (!control) return;
    control->setProperty(kBkImageProperty, description);
    Attach(control);
    control->update();
}

QString BkImagePainter::Get(const QWidget* control) {
    return control ? control->property(kBkImageProperty).toString() : QString();
}

void BkImagePainter::Attach(QWidget* control) {
    // A direct BkImagePainter child means a filter is already installed; a second one would paint
    // twice. The painter is parented to the control, so it is deleted along with it.
    if (!control || control->findChild<BkImagePainter*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    control->installEventFilter(new BkImagePainter(control));
}

// UI thread: runs before the control paints itself.
bool BkImagePainter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        auto* control = static_cast<QWidget*>(watched);
        const QString text = Get(control);
        // An empty property paints nothing, which is how Set with empty text removes the image.
        if (!text.isEmpty()) {
            QPainter painter(control);
            PaintImageDescription(painter, control->rect(), ParseImageDescription(text));
        }
    }
    // Returning false lets the control paint its own content on top.
    return false;
}
