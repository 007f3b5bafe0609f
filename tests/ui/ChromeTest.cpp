// Moving and resizing the frameless windows with the mouse, through the X server and the test
// desktop's window manager, which moves and resizes them on the program's request (the
// program's own handling stands in where no window manager offers it).
#include "tests/support/TestEnv.h"
#include "tests/ui/TestWindow.h"
#include "tests/ui/UiTestApp.h"

namespace {

// At a hand's pace: the window manager takes the move over once it has the program's request,
// which a drag finished in the same instant would beat.
void Drag(const QPoint& from, const QPoint& to) {
    auto at = [](const QPoint& p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); };
    std::string command = "xdotool mousemove " + at(from) + " mousedown 1 sleep 0.3";
    for (int step = 1; step <= 8; ++step) command += " mousemove " + at(from + (to - from) * step / 8) + " sleep 0.05";
    RunShell(command + " sleep 0.2 mouseup 1");
}

}  // namespace

TEST(WindowChrome, CaptionMovesBorderResizesWithinTheMinimum) {
    QC_REQUIRE_DISPLAY();
    DisplayApp();
    TestWnd window;
    ASSERT_TRUE(window.Make());
    window.setGeometry(200, 200, 400, 300);
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.isVisible() && window.geometry().topLeft() == QPoint(200, 200); }));
    Pump(200);

    // The caption band: the test skin keeps its top 30 pixels free of controls.
    Drag(QPoint(400, 215), QPoint(500, 265));
    EXPECT_TRUE(WaitFor([&] { return window.geometry().topLeft() == QPoint(300, 250); }))
        << window.geometry().x() << "," << window.geometry().y();

    // The bottom-right corner grows the window; dragging it far inwards stops at the minimum.
    const QRect before = window.geometry();
    Drag(before.bottomRight() - QPoint(1, 1), before.bottomRight() + QPoint(59, 39));
    EXPECT_TRUE(WaitFor([&] { return window.size() == QSize(460, 340); }))
        << window.width() << "x" << window.height();
    Drag(window.geometry().bottomRight() - QPoint(1, 1), window.geometry().topLeft());
    EXPECT_TRUE(WaitFor([&] { return window.size() == window.minimumSize(); }))
        << window.width() << "x" << window.height();
    EXPECT_EQ(window.geometry().topLeft(), QPoint(300, 250));
}
