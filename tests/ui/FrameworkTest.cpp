// Windows, controllers and the routing of notifications, timers, menus and broadcasts.
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/BroadcastCenter.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/TestWindow.h"
#include "tests/ui/UiTestApp.h"
#include "ui/toolkit/MenuWnd.h"

namespace {

// Checks the window framework on an offscreen app that the fixture starts before each test.
// Control notifications reach a recording controller in the order they are raised, and a control's
// default action runs or not depending on whether the controller claimed it and what it returned.
// Timers and menu actions go to the controller, or are dropped when there is none. Broadcast
// center messages hide, show or close windows, and a destroyed window stops receiving them.
struct Fixture : ::testing::Test {
    void SetUp() override { OffscreenApp(); }
};
using FrameworkTest = Fixture;

}  // namespace

TEST_F(FrameworkTest, EachNotificationTypeReachesItsHandler) {
    TestWnd window;
    ASSERT_TRUE(window.Make()) << window.LastError().toStdString();
    RecordingController* controller = window.recorder();
    for (const char* name : {"actionBtn", "choiceOption", "levelSlider", "nameEdit", "kindCombo"})
        controller->Claim(name);
    auto* combo = window.FindControl<QComboBox>("kindCombo");
    // Filling an empty combo box moves its current index to 0 and notifies, so the calls are
    // cleared only after it, leaving just what the steps below cause.
    combo->addItems({"a", "b"});
    controller->calls.clear();

    window.FindControl<QPushButton>("actionBtn")->click();
    // A checkbox click is reported twice, first as a selection change and then as a click.
    window.FindControl<QCheckBox>("choiceOption")->click();
    window.FindControl<QLineEdit>("nameEdit")->setText("x");
    combo->setCurrentIndex(1);
    auto* slider = window.FindControl<QAbstractSlider>("levelSlider");
    slider->setValue(10);
    // A drag reports the moving value as well.
    slider->setSliderDown(true);
    // With the slider held down, the position change is reported as movevaluechanged and then as
    // valuechanged; releasing it afterwards adds nothing because the value already equals the
    // position.
    slider->setSliderPosition(30);
    slider->setSliderDown(false);

    // Each entry reads handler, notification type and control name, in the order the steps above
    // raise them.
    const std::vector<QString> expected = {
        "OnClick:click:actionBtn",
        "OnSelectChanged:selectchanged:choiceOption",
        "OnClick:click:choiceOption",
        "OnTextChanged:textchanged:nameEdit",
        "OnItemSelect:itemselect:kindCombo",
        "OnValueChanged:valuechanged:levelSlider",
        "OnValueChanged:movevaluechanged:levelSlider",
        "OnValueChanged:valuechanged:levelSlider",
    };
    EXPECT_EQ(controller->calls, expected);
}

TEST_F(FrameworkTest, DefaultHandlingFollowsOnlyUntaggedControlsAndControllersReturningTrue) {
    struct Case {
        bool tagged;
        bool controllerResult;
        bool closes;
    };
    // Each case is tagged, controller result, closes: an untagged close button closes even though
    // the controller returns false, and a claimed one closes only when the controller returns
    // true.
    for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}}) {
        TestWnd window(true, c.controllerResult);
        ASSERT_TRUE(window.Make());
        if (c.tagged) window.recorder()->Claim("closebtn");
        window.show();
        window.FindControl<QPushButton>("closebtn")->click();
        EXPECT_EQ(window.isVisible(), !c.closes) << "tagged " << c.tagged << " result " << c.controllerResult;
        EXPECT_EQ(WindowImplBase::Exists(&window), !c.closes);
    }
}

TEST_F(FrameworkTest, TimersAndMenuClicksReachTheControllerAndAreIgnoredWithoutOne) {
    TestWnd window;
    ASSERT_TRUE(window.Make());
    window.SetTimer(7, 10);
    // Waiting for two ticks shows that the timer repeats rather than firing once; the first tick
    // must carry id 7.
    ASSERT_TRUE(WaitFor([&] { return window.recorder()->timers.size() >= 2; }));
    window.KillTimer(7);
    EXPECT_EQ(window.recorder()->timers.front(), 7);
    EXPECT_FALSE(window.IsTimerRunning(7));

    MenuWnd* menu = window.CreateMenu("tray_menu.xml");
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
        if (action->objectName() == "exit") action->trigger();
    EXPECT_EQ(window.recorder()->menuItems, std::vector<QString>{"exit"});

    // Built without a controller: the timer and the menu action must be absorbed without a crash,
    // and controller() stays null.
    TestWnd bare(false);
    ASSERT_TRUE(bare.Make());
    bare.SetTimer(1, 5);
    Pump(40);
    bare.CreateMenu("tray_menu.xml")->actions().at(0)->trigger();
    EXPECT_EQ(bare.controller(), nullptr);
}

TEST_F(FrameworkTest, HideAndShowBroadcastsFollowTheObjectAndTheWindowsConsent) {
    TestWnd first, second, refusing;
    for (TestWnd* w : {&first, &second, &refusing}) {
        ASSERT_TRUE(w->Make());
        w->show();
    }
    refusing.allowHide = false;
    BroadcastCenter& center = BroadcastCenter::instance();

    // With an object pointer the broadcast reaches only that window; without one it reaches every
    // window, but a window with allowHide false stays shown.
    center.Send(HideWindows, static_cast<CBaseWnd*>(&first));
    EXPECT_FALSE(first.isVisible());
    EXPECT_TRUE(second.isVisible());
    EXPECT_TRUE(refusing.isVisible());

    center.Send(HideWindows);
    EXPECT_FALSE(second.isVisible());
    EXPECT_TRUE(refusing.isVisible());

    center.Send(ShowWindows, static_cast<CBaseWnd*>(&second));
    EXPECT_TRUE(second.isVisible());
    EXPECT_FALSE(first.isVisible());
}

TEST_F(FrameworkTest, CloseAllWindowsEndsModalRunsWithResultOneAndHidingDoesNot) {
    TestWnd owner;
    ASSERT_TRUE(owner.Make());
    owner.show();
    TestWnd child;
    int hiddenWhileRunning = -1;
    // Both timers are armed before ShowModalChild, whose nested loop runs them. Hiding the child
    // at 20 ms must leave the modal run going, and CloseAllWindows at 60 ms ends it with 1 and
    // hides the owner as well.
    QTimer::singleShot(20, [&] {
        BroadcastCenter::instance().Send(HideWindows, static_cast<CBaseWnd*>(&child));
        hiddenWhileRunning = child.IsModalRunning() ? 1 : 0;
    });
    QTimer::singleShot(60, [] { BroadcastCenter::instance().Send(CloseAllWindows); });
    EXPECT_EQ(owner.ShowModalChild(&child), 1);
    EXPECT_EQ(hiddenWhileRunning, 1);
    EXPECT_EQ(child.owner(), &owner);
    EXPECT_FALSE(owner.isVisible());
}

TEST_F(FrameworkTest, AGoneWindowReceivesNoMoreBroadcasts) {
    auto window = std::make_unique<TestWnd>();
    ASSERT_TRUE(window->Make());
    EXPECT_TRUE(BroadcastCenter::instance().hasReceivers(CloseAllWindows));
    // Destroying the window unregisters it from both messages, so the final Send finds no receiver
    // left to call.
    window.reset();
    EXPECT_FALSE(BroadcastCenter::instance().hasReceivers(CloseAllWindows));
    EXPECT_FALSE(BroadcastCenter::instance().hasReceivers(HideWindows));
    BroadcastCenter::instance().Send(HideWindows);
}
