/*
 * Builds pop-up menus from a small XML skin. ParseMenuSkin reads the item list. Create opens the
 * skin under ":/skin/", adds one action per item, and gives each action the item's name as its
 * object name. Each action's trigger calls the click handler with that name. SetItemVisible and
 * VisibleItems find actions by the same object name, so the skin's names are the keys shared by
 * the skin, the handler and the callers.
 */
#include "ui/toolkit/MenuWnd.h"

#include <QAction>
#include <QFile>
#include <QXmlStreamReader>

std::vector<MenuItemSkin> ParseMenuSkin(const QByteArray& xml) {
    std::vector<MenuItemSkin> items;
    QXmlStreamReader reader(xml);
    // Only a document whose root element is Menu counts as a menu skin; anything else yields no
    // items.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("Menu")) return {};
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("MenuElement")) {
            const auto attributes = reader.attributes();
            MenuItemSkin item;
            item.name = attributes.value("name").toString();
            item.text = attributes.value("text").toString();
            bool ok = false;
            // A missing, non-numeric or non-positive height keeps the default of 30. For example,
            // height="0" or height="x" both give 30.
            const int height = attributes.value("height").toInt(&ok);
            if (ok && height > 0) item.height = height;
            // A nameless item is dropped, since the name is what clicks report and what
            // SetItemVisible matches.
            if (!item.name.isEmpty()) items.push_back(item);
        }
        // Without this skip, the next readNextStartElement would stop at this element's end tag,
        // and the loop would end after the first item.
        reader.skipCurrentElement();
    }
    // Malformed XML discards even the items read before the error.
    if (reader.hasError()) return {};
    return items;
}

MenuWnd* MenuWnd::Create(const QString& skinFile, ClickHandler onClick, QWidget* parent) {
    QFile file(QStringLiteral(":/skin/") + skinFile);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const std::vector<MenuItemSkin> items = ParseMenuSkin(file.readAll());
    if (items.empty()) return nullptr;
    auto* menu = new MenuWnd(parent);
    menu->setObjectName(skinFile);
    for (const MenuItemSkin& item : items) {
        QAction* action = menu->addAction(item.text);
        action->setObjectName(item.name);
        // This is overwritten for each item, so ItemHeight ends up holding the last item's height.
        menu->itemHeight_ = item.height;
        // The name and the handler are captured by value. Using the menu as the context ends the
        // connection when the menu is destroyed, and an empty handler is skipped.
        connect(action, &QAction::triggered, menu, [onClick, name = item.name] {
            if (onClick) onClick(name);
        });
    }
    return menu;
}

void MenuWnd::SetItemVisible(const QString& name, bool visible) {
    // If several actions share the name, every one of them changes.
    for (QAction* action : actions())
        if (action->objectName() == name) action->setVisible(visible);
}

QStringList MenuWnd::VisibleItems() const {
    QStringList names;
    for (QAction* action : actions())
        if (action->isVisible()) names << action->objectName();
    return names;
}

void MenuWnd::ShowAt(const QPoint& globalPos) { popup(globalPos); }
