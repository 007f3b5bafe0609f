#include "ui/record/PrimaryScreen.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/ScreenSize.h"

QSize PrimaryScreenSize() {
    ScreenSize root;
    if (RootWindowSize(&root)) return QSize(root.width, root.height);
    // Not an X display (Wayland): the toolkit's primary screen.
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}
