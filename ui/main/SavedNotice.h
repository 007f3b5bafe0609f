#pragma once
// The notice that hands a finished recording over: "已保存：<name>" with 播放, 编辑 and
// 打开文件夹, in the screen's bottom-right corner. It blocks nothing and goes by itself
// after a while unless the pointer rests on it.
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

class SavedNotice : public QWidget {
    Q_OBJECT
public:
    // note: a line about the recording worth knowing (pictures lost), or empty.
    SavedNotice(const QString& path, const QString& note);

    const QString& path() const { return path_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Place();

    QString path_;
    QTimer* closeTimer_;
};
