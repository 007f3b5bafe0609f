#pragma once
// The notification-area icon: one of the program's two icons (101 idle, 102 recording),
// a tooltip, and "blanking" (showing no picture while staying in the tray) for blinking.
// Clicks are reported through the two callbacks. UI thread only.
#include <QIcon>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

class QSystemTrayIcon;

inline constexpr int kIdleTrayIcon = 101;
inline constexpr int kRecordingTrayIcon = 102;

class TrayIcon {
public:
    TrayIcon();
    ~TrayIcon();

    // Adds the icon to the tray. False when the desktop has no tray (the icon is kept and
    // appears if a tray shows up later).
    bool Create(int iconId, const QString& tip);
    void Remove();
    void SetIcon(int iconId);
    void SetTip(const QString& tip);
    void Blank();
    void Unblank();
    // A message from the icon: a desktop notification where the desktop shows them.
    void ShowMessage(const QString& title, const QString& text);
    // The last message shown, title and text on two lines.
    const QString& lastMessage() const { return lastMessage_; }

    bool created() const { return created_; }
    bool blanked() const { return blanked_; }
    int currentIcon() const { return iconId_; }
    QString tip() const;
    // The geometry of the icon on screen (empty when not shown in a tray).
    QRect geometry() const;

    std::function<void()> onLeftClick;
    std::function<void(const QPoint& cursor)> onRightClick;

private:
    static QIcon LoadIcon(int iconId);

    std::unique_ptr<QSystemTrayIcon> icon_;
    bool created_ = false;
    bool blanked_ = false;
    int iconId_ = kIdleTrayIcon;
    QString lastMessage_;
};
