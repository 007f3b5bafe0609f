#pragma once
// Pop-up menus built from small menu skin files:
//   <Menu>
//       <MenuElement name="exit" text="退出" height="30"/>
//   </Menu>
// A click on an item reports the item's name.
#include <QMenu>
#include <QString>
#include <functional>
#include <vector>

struct MenuItemSkin {
    QString name;
    QString text;
    int height = 30;  // pixels
};

// The items of a menu skin in file order; empty when the text is no menu skin.
std::vector<MenuItemSkin> ParseMenuSkin(const QByteArray& xml);

class MenuWnd : public QMenu {
    Q_OBJECT
public:
    using ClickHandler = std::function<void(const QString& itemName)>;

    // Null when the skin file is missing or holds no item.
    static MenuWnd* Create(const QString& skinFile, ClickHandler onClick, QWidget* parent = nullptr);

    void SetItemVisible(const QString& name, bool visible);
    // Names of the visible items, top to bottom.
    QStringList VisibleItems() const;
    int ItemHeight() const { return itemHeight_; }
    // Shows the menu with its top-left corner at the global position.
    void ShowAt(const QPoint& globalPos);

private:
    MenuWnd(QWidget* parent) : QMenu(parent) {}
    int itemHeight_ = 30;
};
