#pragma once
// A label for names (and other lines of a row) that may be longer than their room: "prefix" + name, the name cut in
// the middle ("录屏2026-12…课堂演示_24.mp4") only as far as the width the layout gives the
// label, the whole text as its tool tip. It asks the layout for the whole text's width and
// settles for little, so a wide window shows whole names and a narrow one the two ends,
// which tell recordings apart better than their beginning alone. Skins name it by class
// ("CElidedLabelUI").
#include <QLabel>

class CElidedLabelUI : public QLabel {
    Q_OBJECT
public:
    explicit CElidedLabelUI(QWidget* parent = nullptr);

    // The prefix is always shown whole.
    void setName(const QString& prefix, const QString& name);
    QString wholeText() const { return prefix_ + name_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString prefix_;
    QString name_;
};

// Makes skins able to name the label. UI thread, once at start-up.
void RegisterHistoryControls();
