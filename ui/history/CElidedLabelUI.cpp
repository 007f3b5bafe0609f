/*
 * Keeps a label's text as a fixed prefix plus a name cut in the middle to fit the label's width,
 * redone when the name, size, font or style changes. The size hints ask for the whole text's width
 * but accept the prefix plus two characters from each end of the name.
 */
#include "ui/history/CElidedLabelUI.h"

#include <QEvent>

#include "ui/toolkit/ControlFactory.h"

namespace {
constexpr int kShortestNameChars = 4;  // the narrowest room still shows both ends of a name
}

CElidedLabelUI::CElidedLabelUI(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Plain text keeps names that look like markup from being shown as rich text.
    setTextFormat(Qt::PlainText);
}

void CElidedLabelUI::setName(const QString& prefix, const QString& name) {
    prefix_ = prefix;
    name_ = name;
    setToolTip(wholeText());
    updateGeometry();
    elide();
}

QSize CElidedLabelUI::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(wholeText()) + margins.left() + margins.right() + 1,
            QLabel::sizeHint().height()};
}

QSize CElidedLabelUI::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const QString shortest = prefix_ + name_.left(kShortestNameChars / 2) + QChar(0x2026) +
                             name_.right(kShortestNameChars / 2);
    // A name of 4 characters or fewer is never cut, so its minimum is the whole text; "report.mp4"
    // gives the prefix plus "re…p4".
    const int width = fontMetrics().horizontalAdvance(name_.size() > kShortestNameChars ? shortest : wholeText());
    return {std::max(width + margins.left() + margins.right() + 1, minimumWidth()),
            QLabel::minimumSizeHint().height()};
}

void CElidedLabelUI::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void CElidedLabelUI::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A style sheet applied later changes the font, and with it what fits.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        elide();
    }
}

void CElidedLabelUI::elide() {
    // Until a layout has given the label its width, there is nothing to fit.
    if (!testAttribute(Qt::WA_Resized)) {
        setText(wholeText());
        return;
    }
    // The prefix is measured and taken off first so that it stays whole; room is clamped to 0 when
    // the prefix alone is wider than the label.
    const int room = contentsRect().width() - fontMetrics().horizontalAdvance(prefix_);
    setText(prefix_ + fontMetrics().elidedText(name_, Qt::ElideMiddle, std::max(room, 0)));
}

void RegisterHistoryControls() {
    RegisterControl(QStringLiteral("CElidedLabelUI"),
                    [](QWidget* parent) { return new CElidedLabelUI(parent); });
}
