#pragma once
// The program's progress bar (value 0-100). With a fore image set, the image is drawn for
// the whole control and only the filled part, from the left edge, is shown: the image is
// cut off rather than squeezed. The background image, when set, fills the whole control.
// Without images it is the toolkit's ordinary progress bar.
#include <QProgressBar>
#include <QString>

class CMyProgressUI : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(QString bkimage READ bkImage WRITE setBkImage)
    Q_PROPERTY(QString foreimage READ foreImage WRITE setForeImage)
public:
    explicit CMyProgressUI(QWidget* parent = nullptr);

    QString bkImage() const { return bkImage_; }
    void setBkImage(const QString& description);
    QString foreImage() const { return foreImage_; }
    void setForeImage(const QString& description);

    // Width in pixels of the filled part for the current value.
    int FilledWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString bkImage_;
    QString foreImage_;
};
