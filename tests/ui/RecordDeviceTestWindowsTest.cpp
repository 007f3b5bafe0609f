// The microphone and camera test windows: the meter follows the sine microphone, and the
// refusals come before any window opens.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "media/CaptureDevices.h"
#include "media/DShowReader.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/RecordDriver.h"
#include "tests/ui/UiTestApp.h"
#include "ui/CMyProgressUI.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/main/CMainWnd.h"
#include "ui/record/CTestCameraWnd.h"
#include "ui/record/CTestMicWnd.h"
#include "ui/record/TestMicrophone.h"

namespace {

// The modal test window of that class, once it shows (UI thread, from a timer).
template <class T>
void WhenShown(const std::function<void(T*)>& act) {
    // The test window's modal loop starts only inside the call that follows, which returns when
    // the window closes. So the window is found from a timer polling every 20 ms, parented to the
    // application so that it outlives this function.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (T* window = VisibleWindow<T>()) {
            poll->deleteLater();
            act(window);
        }
    });
    poll->start(20);
}

}  // namespace

TEST(RecordDeviceTests, MicrophoneMeterShowsTheSinePeak) {
    QC_REQUIRE_DISPLAY();
    QC_REQUIRE_SOUND();
    DisplayApp();
    CMainWnd owner;
    ASSERT_TRUE(owner.Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
    owner.show();
    const std::string microphone = SineMicrophone();
    ASSERT_FALSE(microphone.empty());

    int highest = 0;
    QString device;
    // Once the microphone window shows, reads its device label and waits up to 5 s for the meter
    // to rise above zero. It samples 300 ms more for the peak, then closes the window.
    WhenShown<CTestMicWnd>([&](CTestMicWnd* window) {
        device = window->FindControl<QLabel>("deviceLable")->text();
        auto* meter = window->FindControl<CMyProgressUI>("progress");
        // The maximum is taken inside the condition, so every value polled counts toward the peak.
        WaitFor([&] { return (highest = std::max(highest, meter->value())) > 0; }, 5000);
        Pump(300);
        highest = std::max(highest, meter->value());
        window->Close(1);
    });
    MessageRecorder messages;
    // Blocks in the window's modal loop until the callback above closes it.
    TestMicrophone(&owner, QString::fromStdString(microphone));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(device, QString::fromStdString("当前设备：" + microphone));
    // The sine source plays at about a tenth of full scale; never the full bar of silence.
    EXPECT_GT(highest, 2);
    EXPECT_LT(highest, 60);
}

TEST(RecordDeviceTests, NoMicrophoneOrAMissingOneIsRefused) {
    QC_REQUIRE_DISPLAY();
    DisplayApp();
    CMainWnd owner;
    ASSERT_TRUE(owner.Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
    MessageRecorder messages;
    // The no-microphone entry is refused as not selected, and an unknown name as busy. Both come
    // before any window, so both calls return without a WhenShown.
    TestMicrophone(&owner, QString::fromUtf8(kNoMicrophoneText));
    TestMicrophone(&owner, QStringLiteral("no such microphone"));
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[0], "未选择音频输入设备");
    EXPECT_EQ(messages.texts[1], "音频输入设备正在被其他程序占用，请先关闭占用程序");
    // The busy refusal is captioned with the program's name.
    EXPECT_EQ(messages.captions[1], "Quillcast");
}

TEST(RecordDeviceTests, CameraWindowShowsTheTestPatternCamera) {
    QC_REQUIRE_DISPLAY();
    DisplayApp();
    RegisterCaptureSource("Test Camera", DeviceKind::Video,
                          LavfiSource("testsrc2=size=640x480:rate=25,realtime"));
    // The camera is opened before the window and moved into it, so the window owns it from then
    // on.
    auto camera = std::make_unique<DShowReader>("Test Camera", true);
    ASSERT_TRUE(camera->open(true));
    CMainWnd owner;
    ASSERT_TRUE(owner.Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
    bool drawn = false;
    WhenShown<CTestCameraWnd>([&](CTestCameraWnd* window) {
        auto* view = window->FindControl<CSDLPlayerViewUI>("videoPlayer");
        ASSERT_NE(view, nullptr);
        drawn = WaitFor([&] { return !view->lastPicture().isNull(); }, 5000);
        window->Close(1);
    });
    CTestCameraWnd window(std::move(camera));
    // Blocks until the callback has closed the window.
    owner.ShowModalChild(&window);
    EXPECT_TRUE(drawn) << "the camera's pictures reach the view";
    UnregisterCaptureSource("Test Camera", DeviceKind::Video);
}
