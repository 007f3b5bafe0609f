#pragma once
// Background images of ordinary controls: the image description is kept in the control's
// "bkimage" property (skins set it in the designer file) and painted under the control's own
// drawing, so labels and buttons keep their text on top.
#include <QObject>
#include <QString>

class QWidget;

class BkImagePainter : public QObject {
    Q_OBJECT
public:
    // Sets (or, with an empty text, removes) the control's background image and repaints it.
    static void Set(QWidget* control, const QString& description);
    static QString Get(const QWidget* control);
    // Makes a control whose "bkimage" came from a skin paint it.
    static void Attach(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BkImagePainter(QObject* parent) : QObject(parent) {}
};
