// The tray icon in a real system tray (the one ./test.sh starts), clicked through the X
// server as a user would.
#include <QAction>
#include <sstream>
#include <unistd.h>
#include <QSystemTrayIcon>

#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestApp.h"
#include "ui/main/CMainWnd.h"
#include "ui/toolkit/MenuWnd.h"

namespace {

void ClickAt(const QPoint& global, int button) {
    RunShell("xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) +
             " click " + std::to_string(button));
}

// The icon's window as the X server places it inside the tray: Qt only knows its position
// relative to the tray, so ask the server for our small window.
bool TrayIconCenter(QPoint* center) {
    std::istringstream ids(CaptureShell("xdotool search --pid " + std::to_string(getpid()) + " 2>/dev/null"));
    for (std::string id; ids >> id;) {
        const std::string shell = CaptureShell("xdotool getwindowgeometry --shell " + id);
        int x = 0, y = 0, width = 0, height = 0;
        if (sscanf(shell.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y, &width, &height) != 4)
            continue;
        if (width > 0 && width <= 64 && height <= 64 && (x > 0 || y > 0)) {
            *center = QPoint(x + width / 2, y + height / 2);
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(Tray, RealTrayIconClicksAndMenu) {
    QC_REQUIRE_DISPLAY();
    DisplayApp();
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    CMainWnd window;
    ASSERT_TRUE(window.Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 800, 572)));
    window.show();
    TrayIcon& tray = window.trayIcon();
    EXPECT_EQ(tray.tip(), "Quillcast");
    QPoint icon;
    ASSERT_TRUE(WaitFor([&] { return TrayIconCenter(&icon); }, 10000)) << "icon docked";

    // Right click while idle: the window, a screen recording, quitting.
    ClickAt(icon, 3);
    ASSERT_TRUE(WaitFor([&] { return window.trayMenu() && window.trayMenu()->isVisible(); }));
    EXPECT_EQ(window.trayMenu()->VisibleItems(), QStringList({"show", "screen", "exit"}));
    window.trayMenu()->hide();

    // Left click hides the visible main window, the next one brings it back.
    ClickAt(icon, 1);
    ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }));
    ClickAt(icon, 1);
    ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));

    // Choosing "exit" closes every window.
    ClickAt(icon, 3);
    ASSERT_TRUE(WaitFor([&] { return window.trayMenu() && window.trayMenu()->isVisible(); }));
    MenuWnd* menu = window.trayMenu();
    QAction* exit = nullptr;
    for (QAction* action : menu->actions())
        if (action->objectName() == "exit") exit = action;
    ASSERT_NE(exit, nullptr);
    ClickAt(menu->mapToGlobal(menu->actionGeometry(exit).center()), 1);
    EXPECT_TRUE(WaitFor([&] { return !WindowImplBase::Exists(&window); }));
    EXPECT_FALSE(window.isVisible());
}
