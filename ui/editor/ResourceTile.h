#pragma once
// A tile of the media and picture panes: a 146 x 120 button drawing its state colour, its
// image description (thumbnail, icon or missing-file picture) and the file name below it.
#include <QString>
#include <QToolButton>

class ResourceTile : public QToolButton {
    Q_OBJECT
public:
    explicit ResourceTile(QWidget* parent = nullptr);

    void setImage(const QString& description);
    QString image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString image_;
};
