// The picture-in-picture dialog over the screen page, with a test-pattern camera: the live
// camera, the corner, offsets and width edited in a working copy that only OK hands back,
// and the placement previewed on the sample frame.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <atomic>
#include <thread>

#include "media/CaptureDevices.h"
#include "media/MediaHelpers.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/RecordDriver.h"
#include "tests/ui/UiTestApp.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/main/CMainWnd.h"
#include "ui/record/CCameraSettingWnd.h"
#include "ui/record/CPipPreviewWnd.h"
#include "ui/record/CScreenRecordWnd.h"
#include "ui/record/ScreenRecordController.h"
#include "ui/toolkit/BkImagePainter.h"

// Drives the screen-record page from a script thread while the main thread keeps pumping events,
// with a test-pattern camera registered for the run. Clicks come from the script thread, but every
// widget read or write is wrapped in OnUi so it runs on the UI thread. The script first opens
// camera settings with no camera chosen, which must raise exactly one message. It then picks the
// camera, edits the corner, offsets and width in the dialog, captures the preview's painted image
// and confirms with OK. The controller's placement is read only after the dialog has closed, and
// the main thread checks everything after joining.
TEST(RecordPipDialog, EditsAWorkingCopyPreviewsItAndHandsItBackOnOk) {
    QC_REQUIRE_DISPLAY();
    DisplayApp();
    const char camera[] = "Test Pattern Camera";
    RegisterCaptureSource(camera, DeviceKind::Video, LavfiSource("testsrc2=size=640x480:rate=25,realtime"));
    CMainWnd window;
    ASSERT_TRUE(window.Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
    window.CenterWindow();
    window.ShowWindow(true);
    Pump(300);
    MessageRecorder messages;
    std::atomic<bool> done{false};
    PipPlacement after;
    QString previewImage;
    std::thread script([&] {
        // OnUi returns the button's centre from the UI thread, and the script thread then clicks
        // at that point.
        ClickAt(OnUi([&] { return CentreOf(window.FindControl<QWidget>("screenRecordBtn")); }));
        CScreenRecordWnd* page = nullptr;
        // The assignment inside the polled lambda keeps the found page pointer for every later
        // step of the script.
        ASSERT_TRUE(Eventually([&] { return (page = OnUi([] { return VisibleWindow<CScreenRecordWnd>(); })); }));
        auto* controller = static_cast<ScreenRecordController*>(OnUi([&] { return page->controller(); }));

        // Without a camera there is nothing to place.
        OnUi([&] { page->FindControl<QComboBox>("videoCombo")->setCurrentIndex(0); });
        ClickAt(OnUi([&] { return CentreOf(page->FindControl<QWidget>("settingCameraBtn")); }));
        // Exactly one box is expected here, and the check after the join repeats it, so no later
        // step may raise another.
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return messages.texts.size(); }) == 1u; }));

        OnUi([&] { page->FindControl<QComboBox>("videoCombo")->setCurrentText(camera); });
        ClickAt(OnUi([&] { return CentreOf(page->FindControl<QWidget>("settingCameraBtn")); }));
        CCameraSettingWnd* dialog = nullptr;
        ASSERT_TRUE(Eventually([&] { return (dialog = OnUi([] { return VisibleWindow<CCameraSettingWnd>(); })); }));
        auto control = [&](const char* name) { return dialog->FindControl<QWidget>(name); };  // UI thread
        EXPECT_TRUE(Eventually([&] {
            // The picture stays null until a frame from the lavfi source has been drawn, so this
            // waits for the live feed.
            return OnUi([&] { return !dialog->FindControl<CSDLPlayerViewUI>("videoPlayer")->lastPicture().isNull(); });
        })) << "the camera shows live";
        // This option is what the controller later reports as corner 2.
        ClickAt(OnUi([&] { return CentreOf(control("pipRightBottomOption")); }));
        OnUi([&] {
            static_cast<QLineEdit*>(control("pipLeftRightPaddingEdit"))->setText("5");
            static_cast<QLineEdit*>(control("pipTopBottomPaddingEdit"))->setText("");  // counts as 0
            // Starting at 49 gives a worked case: the first of the three add clicks reaches the
            // slider's end, 50, and the other two leave it there.
            static_cast<QAbstractSlider*>(control("pipWidthSlider"))->setValue(49);
        });
        for (int i = 0; i < 3; ++i) ClickAt(OnUi([&] { return CentreOf(control("pipAddPipWidthBtn")); }));
        EXPECT_EQ(OnUi([&] { return static_cast<QLabel*>(control("widthRatioLabel"))->text(); }),
                  "宽度比例（50%）：") << "stops at the slider's end";

        // The preview opens on top of the still-open dialog, so what it paints is the working
        // copy, not the stored placement.
        ClickAt(OnUi([&] { return CentreOf(control("previewPipBtn")); }));
        CPipPreviewWnd* preview = nullptr;
        ASSERT_TRUE(Eventually([&] { return (preview = OnUi([] { return VisibleWindow<CPipPreviewWnd>(); })); }));
        previewImage = OnUi([&] { return BkImagePainter::Get(preview->FindControl<QWidget>("v")); });
        OnUi([&] { preview->Close(0); });
        // Waiting for the preview to go before clicking OK keeps the click from landing on the
        // preview.
        ASSERT_TRUE(Eventually([&] { return OnUi([] { return VisibleWindow<CPipPreviewWnd>() == nullptr; }); }));
        ClickAt(OnUi([&] { return CentreOf(control("okBtn")); }));
        ASSERT_TRUE(Eventually([&] { return OnUi([] { return VisibleWindow<CCameraSettingWnd>() == nullptr; }); }));
        // Read only after OK has closed the dialog, so the values seen are the ones the dialog
        // handed back.
        after = OnUi([&] { return controller->pip(); });
        OnUi([&] { page->Close(0); });
        done = true;
    });
    // A failed ASSERT inside the script returns from the lambda without setting done, so the wait
    // then runs to its 60-second limit before the join.
    WaitFor([&] { return done.load(); }, 60000);
    script.join();
    // Unregistering comes before the assertions below, which may return early, so the camera is
    // always removed.
    UnregisterCaptureSource(camera, DeviceKind::Video);

    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "请选择摄像头");
    EXPECT_EQ(after.corner, 2);
    EXPECT_EQ(after.offsetXPercent, 5);
    EXPECT_EQ(after.offsetYPercent, 0);
    EXPECT_EQ(after.widthPercent, 50);
    // The expected rectangle comes from the same helper, fed the edited values (corner 2, 5%, 0%,
    // 50%) and the sizes 853x480 and 164x174; the preview's dest must equal it.
    const OverlayRect rect = FitOverlayRect(2, 5, 0, 50, 853, 480, 164, 174);
    EXPECT_EQ(previewImage, QStringLiteral("file='main/setting/pip_head.png' source='0,0,164,174' dest='%1,%2,%3,%4'")
                                .arg(rect.left).arg(rect.top).arg(rect.right).arg(rect.bottom));
}
